// Shows two message boxes and the sample dialog, then prints the answers:
//   boxdemo            -> "first=YES second=OK dialog=OK name=abc"
// Run it with QT_QPA_PLATFORM=offscreen and CORVANE_UNATTENDED=<script> to
// answer without a person, and CORVANE_BOX_LOG=<file> to log what was shown.
#include <QApplication>
#include <cstdio>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"
#include "resources/sample_dialog.h"

namespace {

class NameDlg : public plat::ui::Dialog {
public:
    NameDlg() : Dialog(res::SampleDialogTemplate()) {}
    std::string m_name = "abc";

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override {
        DDX_Text(&dx, res::IDC_SAMPLE_NAME, m_name);
        DDV_MaxChars(&dx, res::IDC_SAMPLE_NAME, m_name, 8);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--number") {
        // How the C library writes a number once the application has started.
        std::printf("%.1f\n", 0.5);
        return 0;
    }
    plat::ui::SetProgramTitle("BoxDemo");
    using namespace plat::ui;
    const int first = MessageBox("Connect sensor 1?\nIt is not connected yet.", "Sensor Setting",
                                 MB_YESNO | MB_ICONQUESTION);
    const int second = AfxMessageBox("The measurement is finished.", MB_OKCANCEL | MB_ICONINFORMATION);
    NameDlg dlg;
    const int dialog = dlg.DoModal();
    std::printf("first=%s second=%s dialog=%s name=%s\n", AnswerName(first).c_str(), AnswerName(second).c_str(),
                AnswerName(dialog).c_str(), dlg.m_name.c_str());
    return 0;
}
