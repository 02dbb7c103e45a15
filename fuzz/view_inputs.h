// What the view fuzz targets share: the document's host, the one view every
// input is shown in, the file read into a document, the lot and date lists
// made from an input byte, and display-setting sheets that end with OK; and
// the start of the process (each target is one file that includes this one).
#pragma once

#include <QApplication>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/archive.h"
#include "view/panels/mode_panels.h"
#include "view/setting_openers.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace fuzzview {

class FuzzHost final : public doc::NullDocHost {
public:
    std::string dataSaveFolder(int) override { return "/nonexistent/"; }
    int gaugeKind(int) override { return 1; }
};

// The view every input of a target is shown in, built once: building its
// form is slow.
inline CVarnixMVXView& SharedView() {
    static CVarnixMVXView* v = new CVarnixMVXView(nullptr);
    return *v;
}

// The input after its first byte read as a data file; false when it is none.
inline bool ReadFile(CVarnixMVXDoc& d, FuzzHost& host, const std::uint8_t* data, std::size_t size) {
    d.SetServices(nullptr, nullptr, nullptr, &host);
    plat::ArchiveReader ar(std::vector<std::uint8_t>(data + 1, data + size));
    return d.Serialize(ar) && !d.NotDataFileFlag;
}

// The document shown in the view as the program opens a file, in a window
// just wide enough for the numeric panels beside every display (they need
// more than 405 dots) and tall enough for the legend lists under them: every
// redraw fills and copies the whole window and its graph image, and a
// larger one reaches no other code.
inline void ShowInView(CVarnixMVXView& v, CVarnixMVXDoc& d, std::uint8_t pick) {
    d.DrawEnabledFlag = 1;
    d.GraphOnlyFlag = pick & 1;
    v.AttachDocument(&d);
    v.HistoryPos = view::kHistoryEnd;
    v.OnInitialUpdate();
    const int cx = 420 + (pick & 0x30), cy = 330;
    v.resize(cx, cy);
    // The graph image is made anew only for a window of another size or
    // layout, as a resize does in the program: every input making its own
    // costs more than drawing in it.
    static int lastCx = 0, lastGraphOnly = -1;
    if (cx != lastCx || d.GraphOnlyFlag != lastGraphOnly) v.OnSize(cx, cy);
    lastCx = cx;
    lastGraphOnly = d.GraphOnlyFlag;
}

inline std::string EntryText(const doc::LotDateEntry& e) { return std::string(e.Text, strnlen(e.Text, sizeof e.Text)); }

inline void AddEntry(std::vector<doc::LotDateEntry>& list, const std::string& text, int first, int last) {
    doc::LotDateEntry e;
    std::strncpy(e.Text, text.c_str(), sizeof e.Text - 1);
    e.FirstRecord = first;
    e.LastRecord = last;
    list.push_back(e);
}

// The lot and date lists a combined file keeps, built from the records' lot
// texts and days as the combining does, plus one entry of each whose record
// range comes from the input (out of order or past the records).
inline void BuildLists(CVarnixMVXDoc& d, std::uint8_t pick) {
    d.LotList.clear();
    d.DateList.clear();
    std::string lot, date;
    for (int i = 0; i < d.RecordCount && d.LotList.size() + d.DateList.size() < 256; ++i) {
        const CMVXData* r = d.Record(i);
        if (!r) continue;
        const std::string l(r->LotText, strnlen(r->LotText, sizeof r->LotText));
        if (d.LotList.empty() || l != lot) AddEntry(d.LotList, lot = l, i, i);
        else d.LotList.back().LastRecord = i;
        const std::string t = std::to_string(r->TimeStamp / 86400);
        if (d.DateList.empty() || t != date) AddEntry(d.DateList, date = t, i, i);
        else d.DateList.back().LastRecord = i;
    }
    const int a = int(pick) * 997 - 3000, b = int(pick >> 3) - 10;
    AddEntry(d.LotList, lot + "~", a, b);
    AddEntry(d.DateList, date + "~", b, a);
}

// Every lot (with and without each of its glass IDs) and every date of the
// file's lists searched and the window moved to each hit (nothing drawn).
// Sheets that end with OK after moving the history to a time from the input.
class OkSheets final : public view::DisplaySettingSheets {
public:
    explicit OkSheets(std::uint8_t pick) : pick_(pick) {}
    bool RunScanSheet(view::ScanSheetPages& p, const view::SheetBinding&) override {
        history(p.History);
        p.Color.ColorPicked = pick_ & 1;
        return true;
    }
    bool RunTrendSheet(view::TrendSheetPages& p, const view::SheetBinding&) override {
        history(p.Axis.History);
        p.Axis.TimeSpanIndex = pick_ % 20 - 1;
        return true;
    }
    bool RunAnalogSheet(view::AnalogSheetPages& p, const view::SheetBinding&) override {
        p.MassFrom = int(pick_) * 3 - 100;
        p.MassTo = int(pick_) * 5;
        return true;
    }
    bool RunCalibrationSheet(view::CalibrationSheetPages&, const view::SheetBinding&) override { return true; }

private:
    void history(view::HistoryPageValues& h) {
        h.Latest = (pick_ >> 1) & 1;
        h.Changed = true;
        // Before the first record, the first, the middle, the newest, after it.
        const std::int64_t t[] = {h.FirstTime > INT64_MIN ? h.FirstTime - 1 : h.FirstTime, h.FirstTime,
                                  h.FirstTime / 2 + h.NewestTime / 2, h.NewestTime,
                                  h.NewestTime < INT64_MAX ? h.NewestTime + 1 : h.NewestTime};
        h.PickedTime = t[(pick_ >> 2) % 5];
    }
    std::uint8_t pick_;
};

inline void RunSheets(CVarnixMVXDoc& d, std::uint8_t pick) {
    OkSheets sheets(pick);
    view::SettingOpenerContext c;
    c.MassAxisPoints.assign(std::size_t(pick & 0x7F), int(pick) * 20);
    c.RecreateColorObjects = [] {};
    (void)view::OpenDisplaySetting(d, theApp(), sheets, c);
}

}  // namespace fuzzview

// Caches of the font libraries live until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libdbus\nleak:libglib\n";
}

// One application for every input, with the mode panels the program
// installs at start-up.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* const app = new QApplication(*argc, *argv);   // kept for the leak checks
    (void)app;
    panels::InstallModePanels();
    return 0;
}
