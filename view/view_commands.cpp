// The view's side of the display commands: the sensor head's limits and the
// view's cursor and history bars around the shared command code.
#include <algorithm>
#include <utility>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "view/display_commands.h"
#include "view/varnix_view.h"

using namespace view;

// OnDisplayCommand, the toolbar updates and the print rule all go through this test; without a
// document nothing is enabled.
bool CVarnixMVXView::IsDisplayCommandEnabled(int id) const {
    return doc_ && DisplayCommandEnabled(*doc_, id, theApp().SettingsLocked != 0);
}

bool CVarnixMVXView::OnDisplayCommand(int id) {
    // Returning false here also covers a null doc_, so the dereferences below rely on this test
    // staying first.
    if (!IsDisplayCommandEnabled(id)) return false;
    if (id == ID_DISPLAY_SETTING) {
        OnDisplaySetting();
        return true;
    }
    // The command works on a copy of the view's state; the bars move only after it succeeded and
    // only where a position differs.
    DisplayCommandState s;
    SensorHead head = SensorHeadOf(*doc_);
    s.SensorMinMass = head.MinMass;
    s.SensorMaxMass = head.MaxMass;
    s.SensorMaxAmu = head.MaxAmu;
    s.MassAxisPoints = std::move(head.MassAxisPoints);
    s.AnalogCursorPoint = AnalogCursorPoint;
    s.CursorRecord = CursorRecord;
    s.HistoryPos = HistoryPos;
    s.SecondHistoryPos = SecondHistoryPos;
    if (!RunDisplayCommand(*doc_, id, s)) return false;
    if (s.HistoryPos != HistoryPos) setHistoryBar(s.HistoryPos, HistoryEnabled);
    if (s.SecondHistoryPos != SecondHistoryPos) {
        SecondHistoryPos = s.SecondHistoryPos;
        // The position is kept even before the controls exist; only the scroll bar itself has to
        // wait for them.
        if (ControlsBuilt()) SetScrollPos(IDC_SECOND_HISTORY_BAR, SecondHistoryPos);
    }
    return true;
}

namespace {
// One set of hooks serves all views. The handlers read it when they run, so SetPrintHooks may come
// after InstallDisplayCommands.
view::PrintHooks& printHooks() {
    static view::PrintHooks h;
    return h;
}
}  // namespace

void view::SetPrintHooks(const PrintHooks& hooks) { printHooks() = hooks; }

// The handlers hold v by reference, so the view must outlive them.
void view::InstallDisplayCommands(CVarnixMVXView& v) {
    plat::ui::CommandTarget& t = v;
    for (int id : kToolbarDisplayCommands) {
        t.OnCommand(id, [&v, id] { v.OnDisplayCommand(id); });
        t.OnUpdateCommand(id, [&v, id](plat::ui::CmdUI& ui) { ui.Enable(v.IsDisplayCommandEnabled(id)); });
    }
    // Print (with and without the dialog) and the print preview, by the
    // print rule; the preview's "Print..." is the print command again.
    auto printable = [&v](int id) {
        const PrintHooks& h = printHooks();
        // All three ids follow the enabling rule of ID_FILE_PRINT and additionally need their own
        // hook, so an unset hook greys the command instead of being called.
        return v.IsDisplayCommandEnabled(ID_FILE_PRINT) && (id == ID_FILE_PRINT_PREVIEW ? h.preview != nullptr : h.print != nullptr);
    };
    for (int id : {int(ID_FILE_PRINT), int(ID_FILE_PRINT_DIRECT), int(ID_FILE_PRINT_PREVIEW)}) {
        t.OnCommand(id, [&v, id, printable] {
            if (!printable(id)) return;
            const PrintHooks& h = printHooks();
            // Only ID_FILE_PRINT passes true; ID_FILE_PRINT_DIRECT reaches the same hook with
            // false.
            if (id == ID_FILE_PRINT_PREVIEW) h.preview(v);
            else h.print(v, id == ID_FILE_PRINT);
        });
        t.OnUpdateCommand(id, [id, printable](plat::ui::CmdUI& ui) { ui.Enable(printable(id)); });
    }
}
