/*
 * Connects the calibration commands of a sensor window to CalibrationExchange and supplies the
 * dialogs it asks its questions through. The window's document keeps both objects in a
 * CalibrationSlot, while the command handlers hold plain pointers to them. A window with a sensor
 * link gets save, open, send and the point hook; a data-file window gets save alone, which works
 * on the document without an exchange object.
 */
#include "program/calibration_commands.h"

#include <memory>

#include "document/varnix_doc.h"
#include "mainframe/small_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"
#include "platform/ui/string_table.h"
#include "sensorlink/connect/calibration_exchange.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "view/varnix_view.h"

namespace startup {

namespace {

using sensorconnect::CalibrationExchange;

// The real dialogs, owned by the sensor window.
class WindowCalibrationUi final : public sensorconnect::CalibrationUi {
public:
    explicit WindowCalibrationUi(sensorwindow::CChildFrame& w) : w_(w) {}

    bool ConfirmDeletePoint(int mass) override {
        CDlgCaliReset dlg(&w_);
        dlg.m_strMassNo = CDlgCaliReset::MassText(mass);
        return dlg.DoModal() == plat::ui::IDOK;
    }
    // The dialog starts with `preset` as its mass number, and after OK the number it then holds is
    // returned; any other ending gives nullopt.
    std::optional<int> AskPointMass(int dac, double amu, int preset) override {
        CDlgCaliSet dlg(&w_);
        dlg.m_strDac = CDlgCaliSet::DacText(dac);
        dlg.m_strAmu = CDlgCaliSet::AmuText(amu);
        dlg.m_nMassNo = preset;
        if (dlg.DoModal() != plat::ui::IDOK)
            return std::nullopt;
        return dlg.m_nMassNo;
    }
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        return plat::ui::MessageBox(text, caption, style);
    }
    std::optional<std::string> ChooseFile(bool save, const std::string& title, const std::string& proposed) override {
        return save ? plat::ui::ChooseSaveFile(title, CalibrationExchange::FileFilter(), proposed, "cal")
                    : plat::ui::ChooseOpenFile(title, CalibrationExchange::FileFilter(), proposed, "cal");
    }
    void RedrawAnalogGraph() override {
        // The window may have no graph view; then there is nothing to redraw.
        if (CVarnixMVXView* v = w_.GraphView())
            v->DrawAnalogGraph();
    }
    void UpdateAllViews() override { w_.Document().UpdateAllViews(); }

private:
    sensorwindow::CChildFrame& w_;
};

// The member order matters: members are destroyed in reverse, so the exchange goes before the
// dialogs it was built with.
struct CalibrationSlot final : doc::DocExtension {
    std::unique_ptr<WindowCalibrationUi> ui;
    std::unique_ptr<CalibrationExchange> exchange;
};

// Both installers call this. An id that already has a string is skipped, so a text registered
// earlier wins and further calls add nothing.
void registerPrompts() {
    static const struct {
        int id;
        const char* text;
    } prompts[] = {
        {kCmdSaveCalibration, "Save the calibration data to a file.\nSave Calibration Data"},
        {kCmdOpenCalibration, "Load the calibration data from a file.\nOpen Calibration Data"},
        {kCmdSendCalibration, "Send the calibration data to the sensor.\nSend Calibration Data"},
    };
    for (const auto& p : prompts)
        if (!plat::ui::HasString(p.id))
            plat::ui::RegisterStrings({{p.id, p.text}});
}

}  // namespace

// Drives the loop that installs the enabling rules; a new id here also needs its own OnCommand
// handler.
const std::vector<int>& CalibrationCommandIds() {
    static const std::vector<int> v = {kCmdSaveCalibration, kCmdOpenCalibration, kCmdSendCalibration};
    return v;
}

CalibrationExchange& InstallCalibrationCommands(CSensorLink& link, sensorconnect::DocCommandOps& ops,
                                                sensorwindow::CChildFrame& window) {
    registerPrompts();
    CalibrationSlot& slot = window.Document().Extension<CalibrationSlot>();
    slot.ui = std::make_unique<WindowCalibrationUi>(window);
    slot.exchange = std::make_unique<CalibrationExchange>(link, ops, *slot.ui);
    // The handlers outlive this call, so they copy these pointers instead of referring to locals.
    // They hold good as long as the slot keeps the same exchange.
    CalibrationExchange* x = slot.exchange.get();
    sensorwindow::CChildFrame* w = &window;
    window.OnCommand(kCmdSaveCalibration, [x] { x->OnSaveCalibrationData(); });
    window.OnCommand(kCmdOpenCalibration, [x] { x->OnOpenCalibrationData(); });
    window.OnCommand(kCmdSendCalibration, [x] { x->OnSendCalibrationData(); });
    for (int id : CalibrationCommandIds())
        window.OnUpdateCommand(id, [w, id](plat::ui::CmdUI& ui) { ui.Enable(w->Document().IsCommandEnabled(id, true)); });
    window.CalibrationPointHook = [x](int dac) { x->SetCalibrationPoint(dac); };
    return *x;
}

// No exchange is made here: the save handler passes the document and the dialogs to a static
// function. The document is fetched from the window at each call.
void InstallFileCalibrationCommands(sensorwindow::CChildFrame& window) {
    registerPrompts();
    CalibrationSlot& slot = window.Document().Extension<CalibrationSlot>();
    slot.ui = std::make_unique<WindowCalibrationUi>(window);
    WindowCalibrationUi* dialogs = slot.ui.get();
    sensorwindow::CChildFrame* w = &window;
    window.OnCommand(kCmdSaveCalibration,
                     [w, dialogs] { CalibrationExchange::SaveCalibrationData(w->Document(), *dialogs); });
    window.OnUpdateCommand(kCmdSaveCalibration, [w](plat::ui::CmdUI& ui) {
        ui.Enable(w->Document().IsCommandEnabled(kCmdSaveCalibration, true));
    });
}

}  // namespace startup
