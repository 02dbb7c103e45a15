#pragma once
// The About box (template 100): the product line with the program's version,
// the option line and version comment built at start-up, and the control-unit
// version of each sensor, greyed for sensors that are not connected.
#include <array>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"

class CVarnixMVXApp;

class CAboutDlg : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    std::array<int, 33> m_nConnected{};
    std::array<std::string, 33> m_strVersion;
    std::string m_strOption;
    std::string m_strComment;
    std::string m_strProduct;

    static int LabelId(int sensor);
    static int VersionId(int sensor);
    // The picture beside the product line.
    static QImage AboutPicture();

protected:
    bool OnInitDialog() override;
};

// The program's file version as "%d.%d.%d.%d", or nullopt when unknown.
std::optional<std::string> ProgramFileVersion();

// The text a disconnected sensor's version shows (five blanks after the point).
inline constexpr const char* kNoControlUnitVersion = "Corvane Control Unit Ver.     ";

// Command 57664: fills and runs the About box.
void OnAppAbout(CVarnixMVXApp& app, QWidget* parent = nullptr);
