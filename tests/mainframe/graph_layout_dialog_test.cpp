// "Setting Layout" worked as an operator would: the grid and "Set", "Layout
// Set", dragging a label, the ranges of the tabs and sub data, the trace
// lists, OK's checks and the file it writes, Cancel.
#include <gtest/gtest.h>

#include <QTabBar>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <sys/stat.h>

#include "app/varnix_app.h"
#include "mainframe/graph_layout.h"
#include "mainframe/graph_layout_dialog.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "view/set_line_dialog.h"

using namespace mf;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;

namespace {

// Binary mode keeps carriage returns as they stand, so the result can be compared byte for byte. A
// file that cannot be opened gives an empty string and no failure of its own.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every test starts from a new temporary folder, an application whose layout was loaded from that
// folder, and a scripted prompt backend that answers in place of a user. The application and the
// backend are also reached through global pointers, so TearDown must clear both before these
// members are destroyed.
class LayoutDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("layout-dlg");
        // The folder has to be set before the load, because the load looks for Graph_Layout.INI
        // there. The folder is new and empty, so the layout starts with its defaults, among them 8
        // columns.
        app.SetProgramFolder(dir);
        app.LoadGraphLayout();
        SetTheApp(&app);
        plat::ui::SetPromptBackend(&prompts);
        path = dir + "/Graph_Layout.INI";
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(nullptr);
        SetTheApp(nullptr);
    }
    // Runs the dialog; `work` drives it and gives the closing button.
    int run(std::function<int(CDlgSetGraphLayout&)> work, LayoutMatrix* out = nullptr) {
        CDlgSetGraphLayout dlg(app, path);
        // The dialog works on its own copy of the layout. That copy goes to `out` after closing,
        // whichever button ended the dialog, so a test can leave with Cancel and still look at
        // what was edited.
        dlg.Layout = app.Layout;
        dlg.Connected[2] = 1;
        // Queued before DoModal, which does not return until the dialog has closed. The backend
        // calls the action with the open dialog, and the value it returns is the button pressed.
        // The reference cast throws if some other dialog comes up first.
        prompts.PushDialogAction([work](QDialog& q) { return work(dynamic_cast<CDlgSetGraphLayout&>(q)); });
        const int r = dlg.DoModal();
        if (out) *out = dlg.Layout;
        return r;
    }
    // Records pile up over several runs of the dialog. A test that expects an exact list must call
    // ClearRecords first; one that only wants the latest message can take the last element.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.text);
        return out;
    }
    // The numbers go in as text, so that input such as "2abc" or "-1" reaches the dialog as if
    // typed. The handler of "Set" is then called directly.
    static void setMatrix(CDlgSetGraphLayout& d, const std::string& x, const std::string& y) {
        d.SetDlgItemText(IDC_MATRIX_X, x);
        d.SetDlgItemText(IDC_MATRIX_Y, y);
        d.OnSetMatrix();
    }
    static plat::ui::Point centre(const plat::ui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    std::string dir, path;
    CVarnixMVXApp app;
    plat::ui::ScriptedBackend prompts;
};

TEST_F(LayoutDialog, SetFillsTheGridRowByRowOrRefuses) {
    // The limit is on the product and on each side: 5 x 7 is 35 and too many, while -1 x -2 gives
    // 2 and must still be refused. 65536 x 65536 is 2^32, which would become 0 in 32-bit
    // arithmetic. "2abc" is accepted, and the grid is then checked against the X the dialog took
    // from it.
    struct Case {
        const char* x;
        const char* y;
        bool accepted;
    } cases[] = {{"3", "4", true}, {"5", "7", false}, {"-1", "-2", false}, {"0", "5", false},
                 {"32", "1", true}, {"65536", "65536", false}, {"2abc", "3", true}};
    for (const Case& c : cases) {
        prompts.ClearRecords();
        LayoutMatrix L;
        run([&](CDlgSetGraphLayout& d) {
            setMatrix(d, c.x, c.y);
            return IDCANCEL;
        }, &L);
        if (!c.accepted) {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{"[X x Y] is 1 to 32"}) << c.x << "x" << c.y;
            // A refused "Set" leaves the loaded layout's 8 columns in place.
            EXPECT_EQ(L.X, 8);
            continue;
        }
        EXPECT_TRUE(boxTexts().empty()) << c.x;
        const int x = L.X;
        for (int n = 1; n <= 32; ++n) {
            // Sensors fill the grid from left to right, then down. With 3 x 4, sensor 5 gets
            // column (5 - 1) % 3 + 1 = 2 and row (5 - 1) / 3 + 1 = 2. Sensor 13 lies past the 12
            // cells, so it is switched off and its cell becomes 0, 0.
            const bool in = n <= L.X * L.Y;
            EXPECT_EQ(L.DispEnable[std::size_t(n)], in ? 1 : 0) << n;
            EXPECT_EQ(L.SensorX[std::size_t(n)], in ? (n - 1) % x + 1 : 0) << n;
            EXPECT_EQ(L.SensorY[std::size_t(n)], in ? (n - 1) / x + 1 : 0) << n;
        }
    }
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        setMatrix(d, "3", "4");
        // The list counts from 0, so sensor 5 is item 4.
        EXPECT_EQ(d.GetLBText(IDC_SENSOR_LIST, 4).substr(0, 8), "Sensor 5");
        EXPECT_FALSE(d.LabelRect(5).IsRectEmpty());
        // An empty rectangle is how a sensor without a cell shows that it has no label in the
        // preview.
        EXPECT_TRUE(d.LabelRect(13).IsRectEmpty());
        return IDCANCEL;
    }, &L);
    EXPECT_EQ(L.SensorX[5], 2);
    EXPECT_EQ(L.SensorY[5], 2);
    EXPECT_EQ(L.DispEnable[13], 0);
    // The arguments are the sensor, its name, its column and row, and two flags, of which 1 prints
    // as On and 0 as Off. The name is padded so that the columns line up.
    EXPECT_EQ(SensorListLine(5, "Chamber", 2, 2, 1, 0), "Sensor 5 Chamber           2   2  On   Off");
}

TEST_F(LayoutDialog, DragSwapsCellsAndTheStripBeyondIsAnError) {
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        setMatrix(d, "3", "3");
        // Both rectangles are read before the drag starts. In the 3 x 3 grid sensor 2 sits at (2,
        // 1) and sensor 7 at (1, 3), so after the swap each must hold the other's pair.
        const plat::ui::Rect from = d.LabelRect(2), to = d.LabelRect(7);
        d.OnLButtonDown(centre(from));
        d.OnMouseMove({centre(to).x, centre(to).y});
        d.OnLButtonUp(centre(to));
        return IDOK;
    }, &L);
    EXPECT_EQ(L.SensorX[2], 1);
    EXPECT_EQ(L.SensorY[2], 3);
    EXPECT_EQ(L.SensorX[7], 2);
    EXPECT_EQ(L.SensorY[7], 1);

    // The preview's strip right of the last column (width not a multiple of 7).
    prompts.ClearRecords();
    run([&](CDlgSetGraphLayout& d) {
        setMatrix(d, "7", "1");
        const plat::ui::Rect p = d.PreviewRect();
        // Whole-number division leaves up to 6 pixels over. A preview 200 wide would give cells of
        // 28, which cover 196 and leave a strip of 4 that belongs to no column.
        const int cell = p.Width() / 7;
        // A width that divides by 7 has no such strip, so there is nothing to drop on.
        if (cell * 7 == p.Width()) return IDCANCEL;
        d.OnLButtonDown(centre(d.LabelRect(1)));
        // `right` is the first column outside the preview, so right - 1 is its last pixel and lies
        // in the strip whenever there is one.
        d.OnLButtonUp({p.right - 1, p.top + 2});
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Application Error!!!"});
        return IDCANCEL;
    }, &L);
    // The failed drop leaves sensor 1 in the cell that "Set" gave it.
    EXPECT_EQ(L.SensorX[1], 1);
}

TEST_F(LayoutDialog, LayoutSetChecksTheCellAndDisplacesTheOccupant) {
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        setMatrix(d, "2", "2");
        // In a 2 x 2 grid, X = 3 is one too high and Y = 0 one too low, so each step breaks one
        // bound. The message names the field at fault and the grid's own limit.
        struct Step {
            const char* x;
            const char* y;
            const char* message;
        } steps[] = {{"3", "1", "Enter a number from 1 to 2 in X"}, {"1", "0", "Enter a number from 1 to 2 in Y"}};
        d.SetCurSel(IDC_SENSOR_LIST, 0);
        for (const Step& s : steps) {
            // Double-clicking opens a second modal dialog while the first one's action is still
            // running, so the answer for the inner dialog must be queued before the click.
            prompts.PushDialogAction([&](QDialog& q) {
                auto& sub = dynamic_cast<plat::ui::Dialog&>(q);
                sub.SetDlgItemText(IDC_CELL_X, s.x);
                sub.SetDlgItemText(IDC_CELL_Y, s.y);
                // Switching the sensor's display off does not excuse the cell: the message is
                // expected all the same.
                sub.CheckDlgButton(IDC_ENABLE_DISPLAY, 0);
                return IDOK;
            });
            d.OnSensorListDblClk();
            const auto texts = boxTexts();
            EXPECT_FALSE(texts.empty());
            // The records are not cleared between the steps, so the message of this step is the
            // last one.
            if (!texts.empty()) {
                EXPECT_EQ(texts.back(), s.message);
            }
        }
        // Sensor 1 into sensor 4's cell: sensor 4 takes cell (1, 1).
        prompts.PushDialogAction([&](QDialog& q) {
            auto& sub = dynamic_cast<plat::ui::Dialog&>(q);
            sub.SetDlgItemText(IDC_CELL_X, "2");
            sub.SetDlgItemText(IDC_CELL_Y, "2");
            return IDOK;
        });
        d.OnSensorListDblClk();
        return IDCANCEL;
    }, &L);
    // "Set" had put sensor 1 at (1, 1) and sensor 4 at (2, 2). The displaced sensor takes the cell
    // the other one left, so no two sensors share a cell.
    EXPECT_EQ(L.SensorX[1], 2);
    EXPECT_EQ(L.SensorY[1], 2);
    EXPECT_EQ(L.SensorX[4], 1);
    EXPECT_EQ(L.SensorY[4], 1);
}

TEST_F(LayoutDialog, RangesAreCheckedOnOkWithTheirMessages) {
    // Each limit is a mantissa times a power of ten, and the top must be strictly above the
    // bottom. 5e-8 to 1e-8 fails by mantissa, 1e-3 to 1e-4 by exponent alone, 2e-3 to 2e-3 because
    // the two are equal, while 1e-3 to 2e-3 passes. The messages are compared letter for letter,
    // spacing included.
    struct Case {
        const char* what;
        int sub;
        int bottomM, bottomE, topM, topE;   // typed on the tab of `sub` (0: partial pressure)
        std::string message;
    } cases[] = {
        {"partial pressure upside down", 0, 5, -8, 1, -8, "Enter [Max of y Axis] larger than [Min of y Axis]. (Purtial Press)"},
        {"T.P. upside down", 1, 1, -3, 1, -4, "Enter [Max of y Axis] larger than [Min of y Axis]. (TP)"},
        {"Ana1 equal", 2, 2, -3, 2, -3, "Enter [Max of y Axis] larger than [Min of y Axis].  (Ana1)"},
        {"Ana2 upside down", 3, 2, 0, 1, -1, "Enter [Max of y Axis] larger than [Min of y Axis]. (Ana2)"},
        {"Ana1 fine", 2, 1, -3, 2, -3, ""},
    };
    // Indexed by `sub` of the case, so the order has to be none, T.P., analog 1, analog 2.
    const int radios[4] = {IDC_SUB_NONE, IDC_SUB_TP, IDC_SUB_ANA1, IDC_SUB_ANA2};
    for (const Case& c : cases) {
        prompts.ClearRecords();
        const int r = run([&](CDlgSetGraphLayout& d) {
            d.CheckDlgButton(IDC_COMMON_SETTING, 1);
            // The test sends the click itself after setting the mark, so that the dialog's handler
            // runs with the new state.
            d.Notify(IDC_COMMON_SETTING, plat::ui::Notification::Clicked);
            if (c.sub) {
                // The second tab holds the sub data. The same four range fields serve both tabs,
                // so the tab and the radio button must be chosen before typing; otherwise the
                // numbers would count for another range.
                d.SelectTab(1);
                d.CheckRadioButton(IDC_SUB_NONE, IDC_SUB_ANA2, radios[c.sub]);
                d.Notify(radios[c.sub], plat::ui::Notification::Clicked);
                EXPECT_TRUE(d.IsDlgItemEnabled(IDC_TOP_MANTISSA)) << c.what;
            }
            d.SetDlgItemInt(IDC_BOTTOM_MANTISSA, c.bottomM);
            d.SetDlgItemInt(IDC_BOTTOM_EXPONENT, c.bottomE);
            d.SetDlgItemInt(IDC_TOP_MANTISSA, c.topM);
            d.SetDlgItemInt(IDC_TOP_EXPONENT, c.topE);
            return IDOK;
        });
        EXPECT_EQ(r, c.message.empty() ? IDOK : IDCANCEL) << c.what << ": a refused OK keeps the dialog open";
        if (c.message.empty()) {
            EXPECT_TRUE(boxTexts().empty()) << c.what;
        } else {
            const auto texts = boxTexts();
            ASSERT_FALSE(texts.empty()) << c.what;
            // The first message is the one for the range under test.
            EXPECT_EQ(texts.front(), c.message) << c.what;
        }
    }
    // The T.P. range typed, then another sub data chosen: kept as T.P.'s.
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        d.CheckDlgButton(IDC_COMMON_SETTING, 1);
        d.Notify(IDC_COMMON_SETTING, plat::ui::Notification::Clicked);
        d.SelectTab(1);
        d.CheckRadioButton(IDC_SUB_NONE, IDC_SUB_ANA2, IDC_SUB_TP);
        d.Notify(IDC_SUB_TP, plat::ui::Notification::Clicked);
        d.SetDlgItemInt(IDC_TOP_MANTISSA, 7);
        d.CheckRadioButton(IDC_SUB_NONE, IDC_SUB_ANA2, IDC_SUB_NONE);
        d.Notify(IDC_SUB_NONE, plat::ui::Notification::Clicked);
        // With no sub data there is no range to edit, so the shared fields are disabled. The 7
        // must have been stored under T.P. before they change their meaning.
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_TOP_MANTISSA));
        d.SelectTab(0);
        return IDOK;
    }, &L);
    // The typed value survives although the sub data chosen in the end is none and the first tab
    // was in front at OK.
    EXPECT_EQ(L.CommonValue[LayoutMatrix::TOP_TP_1], 7);
    EXPECT_EQ(L.CommonValue[LayoutMatrix::SUB_DATA], 0);
}

TEST_F(LayoutDialog, TraceListsNamesColoursAndSetLine) {
    app.Layout.TraceShown.fill(0);
    app.Layout.TraceShown[27] = 1;
    app.Layout.TraceBold[27] = 1;
    // Colours keep red in the lowest byte, so 0xff is pure red and its inverse is 0xffff00.
    app.Layout.TraceColor[27] = 0xff;
    app.Layout.TraceShown[300] = 1;
    // Three bytes, so the terminating zero is copied too. Gas names are indexed by mass and trace
    // entries from 0, which puts the name of mass 28 on row 27.
    std::memcpy(app.GasNames[28], "N2", 3);
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        EXPECT_EQ(d.LvItemCount(IDC_ALL_TRACES), 410);
        EXPECT_EQ(d.LvGetItemText(IDC_ALL_TRACES, 27, 0), "N2    ");
        EXPECT_EQ(d.LvGetItemText(IDC_ALL_TRACES, 300, 0), "SubData");
        EXPECT_EQ(d.LvGetItemText(IDC_ALL_TRACES, 301, 0), "TP fromHost");
        EXPECT_EQ(d.LvGetItemText(IDC_ALL_TRACES, 305, 0), "Reserve");
        // Row 310 is Calc1 and row 409 is Calc100, so the number of a calculated trace is its row
        // less 309.
        EXPECT_EQ(d.LvGetItemText(IDC_ALL_TRACES, 310, 0), "Calc1");
        EXPECT_EQ(d.LvGetItemText(IDC_ALL_TRACES, 409, 0), "Calc100");
        EXPECT_EQ(d.LvItemCount(IDC_SHOWN_TRACES), 2);
        // Both lists are filled from the start, but only one of them is visible.
        EXPECT_FALSE(d.IsDlgItemVisible(IDC_SHOWN_TRACES));
        // "B" in the inverse of a bold trace's colour; a plain one invisible.
        auto c = plat::ui::LvCellColorsNow(d, IDC_ALL_TRACES, 27, 1);
        EXPECT_EQ(c.back, std::optional<COLORREF>(0xff));
        EXPECT_EQ(c.text, std::optional<COLORREF>(0xffff00));
        c = plat::ui::LvCellColorsNow(d, IDC_ALL_TRACES, 300, 1);
        // Text and ground have the same colour here, which hides the "B" of a trace that is not
        // bold.
        EXPECT_EQ(c.text, c.back);
        d.LvSetSelected(IDC_ALL_TRACES, 5, true);
        EXPECT_EQ(plat::ui::LvCellColorsNow(d, IDC_ALL_TRACES, 5, 0).back, std::optional<COLORREF>(plat::ui::RGB(170, 170, 170)));
        // Checking a trace lists it.
        d.LvSetCheck(IDC_ALL_TRACES, 43, true);
        EXPECT_EQ(d.LvItemCount(IDC_SHOWN_TRACES), 3);
        // The header swaps the lists.
        d.OnTraceColumnClick();
        EXPECT_TRUE(d.IsDlgItemVisible(IDC_SHOWN_TRACES));
        EXPECT_FALSE(d.IsDlgItemVisible(IDC_ALL_TRACES));
        // Set Line on the shown list's first row (m/z 28): bold off.
        prompts.PushDialogAction([](QDialog& q) {
            auto& s = dynamic_cast<plat::ui::Dialog&>(q);
            s.CheckDlgButton(view::IDC_SET_LINE_BOLD, 0);
            s.Notify(view::IDC_SET_LINE_BOLD, plat::ui::Notification::Clicked);
            return IDOK;
        });
        d.OnTraceDblClk(IDC_SHOWN_TRACES, 0);
        // Delete on SubData.
        prompts.PushDialogAction([&](QDialog& q) {
            // Deleting asks for confirmation. The answer is queued inside the action, just before
            // the click that brings up the question.
            prompts.PushAnswer(plat::ui::IDYES);
            dynamic_cast<plat::ui::Dialog&>(q).Notify(view::IDC_SET_LINE_DELETE, plat::ui::Notification::Clicked);
            return IDOK;
        });
        d.OnTraceDblClk(IDC_ALL_TRACES, 300);
        EXPECT_FALSE(d.LvGetCheck(IDC_ALL_TRACES, 300));
        // Entries 27, 43 and 300 were listed; removing 300 also clears its check mark in the full
        // list and leaves two.
        EXPECT_EQ(d.LvItemCount(IDC_SHOWN_TRACES), 2);
        return IDOK;
    }, &L);
    EXPECT_EQ(L.TraceBold[27], 0);
    EXPECT_EQ(L.TraceShown[300], 0);
    EXPECT_EQ(L.TraceShown[43], 1);
}

TEST_F(LayoutDialog, OkWritesTheFileCancelWritesNothing) {
    EXPECT_EQ(run([](CDlgSetGraphLayout& d) {
        setMatrix(d, "2", "2");
        return IDCANCEL;
    }), IDCANCEL);
    struct stat st {};
    // stat returns 0 only for a file that exists.
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "Cancel writes nothing";

    LayoutMatrix L;
    EXPECT_EQ(run([](CDlgSetGraphLayout& d) {
        setMatrix(d, "2", "2");
        return IDOK;
    }, &L), IDOK);
    const std::string text = readAll(path);
    std::string lines = text;
    // Carriage returns are taken out so that the search holds for either kind of line end. The
    // grid is 2 x 2, so sensor 5 is the first one without a cell.
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    EXPECT_NE(lines.find("[SENSOR5]\nDispEnable=0\nX=0\nY=0\n"), std::string::npos) << lines.substr(0, 300);
    // A second application object reads the file from disk, so nothing can come from the memory of
    // the first.
    CVarnixMVXApp back;
    back.SetProgramFolder(dir);
    back.LoadGraphLayout();
    EXPECT_EQ(back.Layout.X, 2);
    EXPECT_EQ(back.Layout.SensorY[4], 2);

    // A read-only file: the message, and the dialog still ends with OK.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    prompts.ClearRecords();
    EXPECT_EQ(run([](CDlgSetGraphLayout& d) {
        setMatrix(d, "1", "1");
        return IDOK;
    }), IDOK);
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), 1u);
    // Searching backwards from position 0 is a test for the start of the text. What follows the
    // colon is the reason given for the failure, which the test leaves open.
    EXPECT_EQ(texts[0].rfind("Graph_Layout.INI could not be written: ", 0), 0u) << texts[0];
    // The failed write must leave the earlier contents whole.
    EXPECT_EQ(readAll(path), text);
    ::chmod(path.c_str(), 0644);
}

// A stored grid of 1000 columns: cells under one pixel take no label and no drop.
TEST_F(LayoutDialog, HugeStoredGridShowsNoLabels) {
    app.Layout.X = 1000;
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        for (int n = 1; n <= 32; ++n) EXPECT_TRUE(d.LabelRect(n).IsRectEmpty()) << n;
        const plat::ui::Rect p = d.PreviewRect();
        // Press and release lie inside the preview, where a cell would be found if cells had any
        // width. Sensor 1 must keep its stored column.
        d.OnLButtonDown({p.left + 1, p.top + 1});
        d.OnLButtonUp({p.left + 2, p.top + 2});
        return IDCANCEL;
    }, &L);
    EXPECT_EQ(L.SensorX[1], app.Layout.SensorX[1]);
}

// Cells stored far beyond the grid: the labels lie outside the preview
// and can still be dragged into a cell.
TEST_F(LayoutDialog, CellFarBeyondTheGridLiesOutsideThePreview) {
    // Multiplying a column this large by the cell width would pass the range of int. The label
    // must not wrap round and turn up inside the preview.
    app.Layout.SensorX[1] = std::numeric_limits<int>::max();
    app.Layout.SensorY[2] = std::numeric_limits<int>::max();
    LayoutMatrix L;
    run([&](CDlgSetGraphLayout& d) {
        const plat::ui::Rect p = d.PreviewRect();
        for (int n : {1, 2}) {
            const plat::ui::Rect r = d.LabelRect(n);
            // Sensor 1 lies too far right and sensor 2 too far down, so one of the two conditions
            // is enough.
            EXPECT_TRUE(r.left >= p.right || r.top >= p.bottom) << n;
        }
        const plat::ui::Rect r = d.LabelRect(1);
        d.OnLButtonDown({r.left + 1, r.top + 1});
        d.OnMouseMove({r.left - 5, r.top + 2});
        // The pixel next to the preview's top left corner belongs to cell (1, 1).
        d.OnLButtonUp({p.left + 1, p.top + 1});
        return IDCANCEL;
    }, &L);
    EXPECT_EQ(L.SensorX[1], 1);
    EXPECT_EQ(L.SensorY[1], 1);
}

}  // namespace

// One dialog opened twice: the second opening shows the same lists, the
// first tab and the full trace list, whatever the first one was left at.
TEST_F(LayoutDialog, OpenedAgainShowsWhatTheFirstOpeningShowed) {
    // run() builds a new dialog each time, so this test keeps its own object and calls DoModal on
    // it twice.
    CDlgSetGraphLayout dlg(app, path);
    dlg.Layout = app.Layout;
    // A snapshot of what the operator would see. The counts would grow if a second opening added
    // its items to those already there, and the tab bar count would show a control built twice.
    struct Shown {
        int widths = 0, traces = 0, sensors = 0;
        bool allTraces = false, shownTraces = false, subGroup = false;
        int tabBars = 0;
    };
    auto look = [](CDlgSetGraphLayout& d) {
        Shown s;
        s.widths = d.GetCount(IDC_X_AXIS);
        s.traces = d.LvItemCount(IDC_ALL_TRACES);
        s.sensors = d.GetCount(IDC_SENSOR_LIST);
        s.allTraces = d.IsDlgItemVisible(IDC_ALL_TRACES);
        s.shownTraces = d.IsDlgItemVisible(IDC_SHOWN_TRACES);
        s.subGroup = d.IsDlgItemVisible(IDC_SUB_GROUP);
        s.tabBars = int(d.findChildren<QTabBar*>().size());
        return s;
    };
    Shown first, again;
    prompts.PushDialogAction([&](QDialog& q) {
        auto& d = dynamic_cast<CDlgSetGraphLayout&>(q);
        first = look(d);
        // The first opening is left on the other tab with the other trace list in front, so that
        // leftover state would be noticed.
        d.SelectTab(1);
        d.OnTraceColumnClick();
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    prompts.PushDialogAction([&](QDialog& q) {
        again = look(dynamic_cast<CDlgSetGraphLayout&>(q));
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // Checked against a fixed number, because two equally empty openings would pass the
    // comparisons below.
    EXPECT_EQ(first.traces, kLayoutTraces);
    EXPECT_EQ(first.tabBars, 1);
    EXPECT_EQ(again.widths, first.widths);
    EXPECT_EQ(again.traces, first.traces);
    EXPECT_EQ(again.sensors, first.sensors);
    EXPECT_EQ(again.allTraces, first.allTraces);
    EXPECT_EQ(again.shownTraces, first.shownTraces);
    EXPECT_EQ(again.subGroup, first.subGroup);
    EXPECT_EQ(again.tabBars, first.tabBars);
}

// A dialog kept between openings gives sensor 1's label a green ground while its
// sensor is connected, plainly once it is gone, and green again once back.
TEST_F(LayoutDialog, SensorLabelFollowsItsConnectionAtEachOpening) {
    CDlgSetGraphLayout dlg(app, path);
    dlg.Layout = app.Layout;
    for (const int connected : {1, 0, 1}) {
        dlg.Connected[1] = connected;
        // Declared inside the loop, so a colour read in one round cannot pass for the result of
        // the next.
        std::optional<plat::ui::COLORREF> back;
        prompts.PushDialogAction([&](QDialog& q) {
            back = plat::ui::GetControlBkColor(dynamic_cast<CDlgSetGraphLayout&>(q).GetDlgItem(IDC_SENSOR_LABEL_FIRST));
            return IDCANCEL;
        });
        ASSERT_EQ(dlg.DoModal(), IDCANCEL);
        // An empty optional means that the label has no ground colour of its own.
        if (connected)
            EXPECT_EQ(back, std::optional<plat::ui::COLORREF>(plat::ui::RGB(0, 255, 0)));
        else
            EXPECT_EQ(back, std::nullopt);
    }
}
