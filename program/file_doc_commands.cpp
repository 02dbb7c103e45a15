/*
 * Runs the document commands of a window whose document was read from a file.
 * InstallFileDocCommands makes one command object, stores it in a slot on the document and
 * registers a run handler and an enabling handler for each id on the window. A command then goes
 * through Run to a method that fills a dialog from the document; the comment and the protection
 * table are copied back on OK, the control panel and the recipe are only shown. Saving the
 * calibration is installed separately, at the end.
 */
#include "program/file_doc_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/analyzer_protect_dialog.h"
#include "mainframe/control_panel_run.h"
#include "mainframe/main_frame.h"
#include "mainframe/small_dialogs.h"
#include "platform/ui/dialog.h"
#include "program/calibration_commands.h"
#include "program/doc_command_set.h"
#include "program/program_windows.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/child_frame.h"

namespace startup {

namespace {

using namespace sensorconnect;

// The application's own recipe editing, which Ctrl+R runs for a file.
constexpr int kCmdEditRecipe = 32808;

class FileDocCommands {
public:
    FileDocCommands(CVarnixMVXApp& app, CMainFrame& frame, sensorwindow::CChildFrame& window)
        : app_(app), frame_(frame), window_(window) {}

    // The document's rule is asked first and can refuse any id. kCmdSelectRecipe must also pass
    // the main frame's rule for 32808, because that is the command Run really starts.
    bool Enabled(int id) const {
        if (!window_.Document().IsCommandEnabled(id, true))
            return false;
        // Recipe editing is the application's: offered while it is.
        return id != kCmdSelectRecipe || frame_.QueryCommand(kCmdEditRecipe).enabled;
    }

    void Run(int id) {
        switch (id) {
        case kCmdControlPanel: controlPanel(); break;
        case kCmdSelectRecipe: frame_.RunCommand(kCmdEditRecipe); break;
        case kCmdShowRecipe: showRecipe(); break;
        case kCmdInputComment: inputComment(); break;
        case kCmdAnalyzerProtect: analyzerProtect(); break;
        default: break;
        }
    }

private:
    CVarnixMVXDoc& doc() const { return window_.Document(); }

    // The conditions the file was measured with, in the view-only panel.
    void controlPanel() {
        const CVarnixMVXDoc& d = doc();
        ControlPanelData c = ControlPanelDataOf(d);
        // Set on the local copy, so the document itself is not marked by opening the panel.
        c.LoadedFromFile = 1;
        mf::RunViewOnlyControlPanel(c, app_, d.AppliedRecipe.ionizationVoltage, &window_);
    }

    // The file's recipe in the editor, show only.
    void showRecipe() {
        const CVarnixMVXDoc& d = doc();
        bool editable = false;
        // The editor gets pointers to these two locals, so both must live until it returns.
        // Nothing is read back from result, so the document's recipe stays as it was whatever the
        // editor writes there.
        recipes::RecipeRecord shown = d.AppliedRecipe;
        recipes::RecipeRecord result = shown;
        recipes::SelectorEditorRun run;
        run.slot = d.RecipeNumber;
        run.title = RecipeDisplayTitle(app_, d, editable);
        run.openMode = 7;   // shows the recipe, with Close only
        char number[32];
        // Pads to two digits: recipe 7 gives "Recipe No.07" and recipe 12 gives "Recipe No.12".
        // The 32 bytes hold the text for every int.
        std::snprintf(number, sizeof number, "Recipe No.%02d", d.RecipeNumber);
        run.numberText = number;
        run.sensorType = d.SensorTypeNumber;
        run.modelCode = d.SensorKind;
        run.chooseForSensor = true;
        run.sensorNumber = d.SensorNumber;
        run.source = &shown;
        run.result = &result;
        recipes::RunRecipeEditorForSelector(app_, run);
    }

    // The dialog works on its own copy of the text. Leaving it with anything but OK keeps the old
    // comment and updates no view.
    void inputComment() {
        CDlgCmntInput dlg(&window_);
        dlg.m_strComment = doc().Comment;
        if (dlg.DoModal() != plat::ui::IDOK)
            return;
        doc().Comment = dlg.m_strComment;
        doc().UpdateAllViews();
    }

    // The file's analyser-protection table; it stays with the document (its
    // Save As writes it) and reaches no sensor and no sensor's settings.
    void analyzerProtect() {
        // The data lives in two places: the table in the document, the four flags in its
        // ConnectDocState extension. The dialog edits copies of both, and they are written back
        // together after OK, so a cancel changes neither.
        CVarnixMVXDoc& d = doc();
        ConnectDocState& st = d.Extension<ConnectDocState>();
        const CVarnixMVXApp* app = &app_;
        CDlgAnaPipeProtect dlg(&window_, d.SensorNumber, [app](int mass) { return GasNameOf(*app, mass); });
        // Neither this copy nor the one back checks the size of its target, so ImAiTable and
        // m_ProtectionTable must have the same length.
        std::copy(std::begin(d.ImAiTable), std::end(d.ImAiTable), dlg.m_ProtectionTable.begin());
        dlg.m_bScanMode = st.AnaPipeProtectScan;
        dlg.m_bTrendMode = st.AnaPipeProtectTrend;
        dlg.m_bWarningEffective = st.AnaPipeProtectWar;
        dlg.m_bOffEffective = st.AnaPipeProtectOff;
        if (dlg.DoModal() != plat::ui::IDOK)
            return;
        std::copy(dlg.m_ProtectionTable.begin(), dlg.m_ProtectionTable.end(), std::begin(d.ImAiTable));
        st.AnaPipeProtectScan = dlg.m_bScanMode;
        st.AnaPipeProtectTrend = dlg.m_bTrendMode;
        st.AnaPipeProtectWar = dlg.m_bWarningEffective;
        st.AnaPipeProtectOff = dlg.m_bOffEffective;
    }

    CVarnixMVXApp& app_;
    CMainFrame& frame_;
    sensorwindow::CChildFrame& window_;
};

// Owns the command object on behalf of the document. The window's handlers reach it through a bare
// pointer, so it must stay here for as long as they can be called.
struct FileDocCommandSlot : doc::DocExtension {
    std::unique_ptr<FileDocCommands> commands;
};

}  // namespace

const std::vector<int>& FileDocumentCommandIds() {
    // kCmdSaveCalibration is in the list although Run has no case for it: the install loop skips
    // it, and InstallFileCalibrationCommands is called in its place.
    static const std::vector<int> v = {kCmdControlPanel, kCmdSelectRecipe,    kCmdShowRecipe,
                                       kCmdSaveCalibration, kCmdInputComment, kCmdAnalyzerProtect};
    return v;
}

void InstallFileDocCommands(CVarnixMVXApp& app, CMainFrame& frame, sensorwindow::CChildFrame& window) {
    RegisterDocumentCommandPrompts();
    auto& slot = window.Document().Extension<FileDocCommandSlot>();
    slot.commands = std::make_unique<FileDocCommands>(app, frame, window);
    FileDocCommands* c = slot.commands.get();
    for (int id : FileDocumentCommandIds()) {
        if (id == kCmdSaveCalibration)
            continue;
        // id is captured by value, since the loop variable is gone by the time the command runs.
        window.OnCommand(id, [c, id] { c->Run(id); });
        window.OnUpdateCommand(id, [c, id](plat::ui::CmdUI& ui) { ui.Enable(c->Enabled(id)); });
    }
    InstallFileCalibrationCommands(window);
}

}  // namespace startup
