// The command census: every menu item and bar button of the main window, of
// a connected sensor's window in each measurement mode and of a data-file
// window of each mode that has files, with the inspection option on, is
// wired to a handler on the window's command route, and running it shows
// the effect its row names (a window or box, a frame to the unit, a change
// of state), or a rule says why it is not run or why it is grey there. The
// File menus hold the document's commands under their own texts. A new
// command nobody handles, a handler that does nothing or a document command
// missing from its menu fails here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "mainframe/password_dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/pending_commands.h"
#include "resources/mainframe_resources.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tools/datagen/datagen.h"
#include "view/varnix_view.h"

namespace {

// What running a command shows.
enum Effect : unsigned {
    NotRun = 0,
    Box = 1,       // a dialog, message box, file chooser or beep
    Frame = 2,     // a frame to a unit
    Window = 4,    // a window or bar shown, hidden, opened or activated
    State = 8,     // a check mark, an enabled state, a title or the graph changes
};

struct Row {
    int id;
    unsigned effect;   // any of these; NotRun: `why` says why the census does not run it
    const char* why;
};

// Commands the census leaves alone: running them would end the program,
// connect or disconnect sensors, or start what other windows' census needs
// idle. Their own program tests drive them.
const char* const kEndsProgram = "ends the program (program close tests)";
const char* const kConnects = "connects or disconnects a sensor (program connect tests)";
const char* const kSwitchesRun = "switches the sensor's filament, measurement or mode (sensor window tests)";
const char* const kInspection = "starts an inspection step on the unit (program inspection tests)";
const char* const kCloses = "closes or rearranges the windows the census walks (window tests)";
const char* const kPrints = "prints or previews a page (program print tests)";
const char* const kRecent = "opens a listed data file; the census opens its files itself";
const char* const kChamber = "activates a chamber's sensor window, not the one the census walks (chamber bar tests)";

const Row kRows[] = {
    // File
    {57601, Box, ""},  {32921, Box, ""},   {32860, Box, ""},  {57606, Box, ""},  {57603, Box, ""},
    {57604, Box, ""},  {32839, Box, ""},   {32841, Box, ""},  {57607, NotRun, kPrints}, {57609, NotRun, kPrints},
    {57665, NotRun, kEndsProgram}, {57616, NotRun, kRecent}, {57617, NotRun, kRecent}, {57618, NotRun, kRecent},
    {57619, NotRun, kRecent}, {57620, NotRun, kRecent},
    // Sensor
    {32771, Box, ""},  {32846, NotRun, kSwitchesRun}, {32847, NotRun, kSwitchesRun},
    {32772, Box, ""},  {32773, Box, ""},   {32842, Box, ""},  {32830, Box, ""},  {32831, Box, ""},
    {32832, Box | Frame, ""}, {32844, Box, ""}, {32845, Box, ""}, {32872, Box, ""}, {32881, Box, ""},
    {32883, Box, ""},  {32916, Box | Window, ""}, {32948, NotRun, kSwitchesRun},
    // Setting
    {32806, Box, ""},  {32808, Box, ""},   {32816, Box, ""},  {32858, Box, ""},  {32890, Box, ""},
    {32865, Box, ""},  {32877, Box, ""},   {32861, Box, ""},  {32947, Box, ""},  {32923, Box, ""},
    {32786, Box, ""},  {32868, Box, ""},   {32876, Box, ""},  {32920, Box, ""},  {32896, Box, ""},
    {32950, Box | State, ""},  {32843, Box, ""},   {32859, Box, ""},  {32889, Box, ""},  {32855, Box, ""},
    {32856, Box, ""},
    // Local Mode Setting
    {32869, Box, ""},  {32871, Box, ""},
    // View
    {32802, Window | State, ""}, {32803, Window | State, ""}, {32951, Window | State, ""},
    {32953, Window | State, ""}, {32882, Window | State, ""}, {32928, Box | Window, ""}, {32955, Box | State, ""},
    {32799, Window | State, ""}, {32800, Window | State, ""}, {32801, Window | State, ""},
    {32867, Window | State, ""}, {32875, Window | State, ""}, {32957, Window | State, ""},
    {32857, Box | Window, ""},
    // Window, Help
    {57650, NotRun, kCloses}, {32849, NotRun, kCloses}, {57664, Box, ""},
    // Tool bars of the main window and the sensor window's control bar
    {32954, Window | State, ""}, {32960, Window | State, ""}, {32812, Box, ""},
    {1010, NotRun, kSwitchesRun}, {1022, NotRun, kSwitchesRun},
};

const Row* rowOf(int id) {
    for (const Row& r : kRows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The sensor window's own bars: display, recipe, tools and mode buttons, and
// those of the inspection option.
Row barRow(int id) {
    const std::vector<int>& connect = res::ConnectCommandIds();
    if (std::count(connect.begin(), connect.end(), id))
        return {id, NotRun, kConnects};
    if (id >= 2549 && id <= 2582)
        return {id, NotRun, kChamber};
    // Y axis log/linear, numeric, two graphs, cursor and zoom buttons: the graph.
    if (id == 32789 || id == 32790 || id == 32829 || id == 32850 || (id >= 32820 && id <= 32828 && id != 32823 &&
        id != 32824) || id == 32838 || id == 32848 || id == 32863 || id == 32864)
        return {id, State, ""};
    // Local and Remote operation.
    if (id == 32873 || id == 32874)
        return {id, NotRun, kSwitchesRun};
    // Recipe bar: Scan .. He leak switch the sensor's mode.
    if ((id >= 32795 && id <= 32797) || id == 32823 || id == 32824 || id == 32862)
        return {id, NotRun, kSwitchesRun};
    // Inspection bars.
    if ((id >= 32961 && id <= 33010) || id == 2647)
        return {id, NotRun, kInspection};
    return {id, NotRun, nullptr};
}

// Commands a data-file window leaves grey and unhandled: they need the
// sensor, and a file window sends nothing to a unit.
bool sensorOnly(int id) {
    static const std::set<int> ids = {32831, 32832, 32844, 32845, 32846, 32847, 32872, 32878, 32881, 32916,
                                      32948, 32869, 32871, 32920, 32876, 32855, 32856, 32857, 32896, 32950,
                                      32843, 32859, 32889, 32868, 32795, 32796, 32797, 32823, 32824, 32862,
                                      32873, 32874, 32863, 32864};
    // The inspection steps run on the unit.
    return ids.count(id) || (id >= 32961 && id <= 33010);
}

int modeButtonOf(int mode) {
    static const int buttons[] = {0, 32795, 32796, 32797, 32823, 32824, 32862};
    return mode >= 1 && mode <= 6 ? buttons[mode] : -1;
}

// Commands that act on the sensor windows: with none open they have nothing
// to show, so the main window's census does not run them.
const std::set<int> kOnSensorWindows = {32951, 32953, 32960};

// The document commands every sensor window offers, live or read from a
// file: whether each is enabled follows its rule from the window's state,
// and what it opens is named. A census that only ran enabled commands and
// took any box as their effect would not see them all turn grey.
const int kRuledCommands[] = {32772, 32812, 32842, 32883, 32773, 32839, 32845, 32872};

// What the test brought a window to through the program (the Password
// command, FIL and MES): the inputs of the rules that change while the
// program runs. The rules never read them back from the flags the program
// keeps for them.
struct Situation {
    const char* name;
    bool locked = false;          // settings locked
    bool startRequested = false;  // a start asked for and not yet stopped
    bool measuring = false;       // the document measures: from the request to the stop
    bool running = false;         // the start acknowledged
};
const Situation kIdle{"idle"};

// The document's own rule of command `id`.
bool documentRule(int id, const CVarnixMVXDoc& d, const Situation& s) {
    const int mode = d.MeasurementMode;
    const bool fromFile = d.LoadedFromFileFlag != 0;
    const bool tpGauge = d.SensorTypeValue(13) != 0;
    const bool semInterlock = d.SensorTypeValue(5) != 0;
    switch (id) {
    case 32772: return true;  // Control Panel: always
    case 32773:
    case 32812: return !s.locked && !s.startRequested;  // Recipe, Show the Recipe
    case 32842: return !s.locked && (mode == 1 || mode == 2 || mode == 3 || mode == 6);  // Comment
    case 32883: return fromFile || (!s.measuring && (mode == 1 || mode == 2));  // Analyzer Protect
    case 32845: return !fromFile && !s.measuring && tpGauge && !s.running;  // T.P. setpoint
    case 32872: return !fromFile && !s.measuring && semInterlock && tpGauge && !s.running;  // SEM interlock
    case 32839:  // Save As Text: as Save As
        if (mode == 1 || mode == 2 || mode == 6)
            return !s.measuring && d.RecordCount > 0;
        if (mode == 3)
            return !s.measuring && d.StartTime != 0;
        return false;
    default: return false;
    }
}

// What the window's menu and bars show: the main window's settings lock
// greys every command but Password and About, whatever the document's rule.
bool ruleEnables(int id, const CVarnixMVXDoc& d, const Situation& s) { return !s.locked && documentRule(id, d, s); }

// The window or chooser each of those commands opens.
struct NamedBox {
    int id;
    plat::ui::PromptRecord::Kind kind;
    int dialogId;         // a dialog's template
    const char* caption;  // a chooser's title starts so
};
const NamedBox kNamedBoxes[] = {
    {32772, plat::ui::PromptRecord::Kind::Dialog, 131, ""},   // Control Panel
    {32773, plat::ui::PromptRecord::Kind::Dialog, 134, ""},   // Recipe Select
    {32812, plat::ui::PromptRecord::Kind::Dialog, 135, ""},   // the recipe editor
    {32842, plat::ui::PromptRecord::Kind::Dialog, 180, ""},   // Comment
    {32883, plat::ui::PromptRecord::Kind::Dialog, 270, ""},   // Analyzer Protection Function
    {32839, plat::ui::PromptRecord::Kind::Chooser, 0, "Save As Text."},
};

const NamedBox* namedBoxOf(int id) {
    for (const NamedBox& b : kNamedBoxes)
        if (b.id == id)
            return &b;
    return nullptr;
}

bool isNamedBox(const NamedBox& b, const plat::ui::PromptRecord& r) {
    if (r.kind != b.kind)
        return false;
    if (b.kind == plat::ui::PromptRecord::Kind::Dialog)
        return r.dialogId == b.dialogId;
    return r.caption.rfind(b.caption, 0) == 0;
}

// A command that by design shows nothing in the window's present state:
// choosing the Y scale already chosen, following or fitting records that are
// not there. The census leaves it there.
bool idleByDesign(int id, const CVarnixMVXDoc* d) {
    if (!d)
        return false;
    if (id == 32790 || id == 32789)
        return (d->YRanges.Log[0] != 0) == (id == 32790);
    const bool trendLike = d->MeasurementMode == 2 || d->MeasurementMode == 6;
    return d->RecordCount <= 0 && (id == 32848 || (id == 32838 && trendLike));
}

// Counts what a document asks of its views.
struct DocWatcher final : doc::DocObserver {
    int updates = 0;
    void updateAllViews() override { ++updates; }
    void titleChanged(const std::string&) override { ++updates; }
};

// One command of a window as the census found it.
struct Entry {
    int id = 0;
    std::string where;   // "menu", "tool bar <id>", "dialog bar <id>"
    std::string text;
};

void collectMenu(const std::vector<plat::ui::MenuItem>& items, const std::string& path, std::vector<Entry>& out) {
    for (const plat::ui::MenuItem& m : items) {
        if (!m.popup.empty())
            collectMenu(m.popup, path + m.text + " > ", out);
        else if (m.id != 0)
            out.push_back({m.id, "menu", path + m.text});
    }
}

// The tool-bar buttons and dialog-bar buttons a frame shows itself (not
// those of the frames inside it).
void collectBars(QWidget& frame, std::vector<Entry>& out, std::map<int, plat::ui::DialogBar*>& barOf) {
    for (QToolBar* bar : frame.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* a : bar->actions()) {
            const QVariant id = a->property("commandId");
            if (id.isValid() && id.toInt() != 0)
                out.push_back({id.toInt(), "tool bar " + bar->windowTitle().toStdString(), a->text().toStdString()});
        }
        for (auto* d : bar->findChildren<plat::ui::DialogBar*>()) {
            for (int id : d->ControlIds()) {
                auto* b = qobject_cast<QAbstractButton*>(d->GetDlgItem(id));
                if (!b || id <= 0)
                    continue;
                out.push_back({id, "dialog bar " + std::to_string(d->Id()), b->text().toStdString()});
                barOf[id] = d;
            }
        }
    }
}

// The File menus as the document's message map and the application's
// command table give them (recent files and separators left out).
struct MenuText {
    int id;
    const char* text;
};
const MenuText kMainFileMenu[] = {{57601, "&Open Data File...\tCtrl+O"}, {32921, "Open Data File(Combine)"},
                                  {32860, "Set of communication &log file..."}, {57606, "P&rint Setup..."},
                                  {57665, "E&xit"}};
const MenuText kSensorFileMenu[] = {{57601, "&Open Data File...\tCtrl+O"}, {32921, "Open Data File(Combine)"},
                                    {57603, "&Save\tCtrl+S"}, {57604, "Save &As..."}, {32839, "Save As &Text..."},
                                    {32841, "Page Set&up..."}, {57607, "&Print...\tCtrl+P"},
                                    {57609, "Print Pre&view"}, {57665, "E&xit"}};
// The document's commands with a menu text, wherever their menu is.
const MenuText kDocumentMenuItems[] = {
    {57603, "&Save\tCtrl+S"}, {57604, "Save &As..."}, {32839, "Save As &Text..."},
    {32772, "&Control Panel...\tCtrl+C"}, {32773, "&Recipe...\tCtrl+R"},
    {32830, "Save Cali&bration Data..."}, {32831, "Open Calib&ration Data..."}, {32832, "Send Calibration &Data"},
    {32842, "Input a &Comment..."}, {32844, "T.P.&interlock Setting..."}, {32845, "T.P. set&point Setting..."},
    {32872, "S&EM Interlock Setting..."}, {32881, "T.P. coefficie&nt Setting..."},
    {32883, "&Analyzer Protect function..."}};

std::vector<int> fileMenuIds(const plat::ui::MenuTemplate& menu) {
    std::vector<int> out;
    for (const plat::ui::MenuItem& m : menu.items)
        if (m.text == "&File")
            for (const plat::ui::MenuItem& i : m.popup)
                if (i.id != 0 && (i.id < 57616 || i.id > 57620))
                    out.push_back(i.id);
    return out;
}

class CommandCensus : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("census", 1200, 800));
        app.InspectionFlag = 1;
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 50);
        connecttest::MakeTrendRecipe(app.Recipe(61), 0, {{28, 1}});
        connecttest::MakeTrendRecipe(app.Recipe(62), 0, {}, recipes::ModeAnalog);
        app.Recipe(62).analogFirstMass = 1;
        app.Recipe(62).analogLastMass = 50;
        connecttest::MakeTrendRecipe(app.Recipe(63), 0, {{28, 1}}, recipes::ModeCalibration);
        connecttest::MakeTrendRecipe(app.Recipe(64), 0, {}, recipes::ModeDegas);
        connecttest::MakeTrendRecipe(app.Recipe(65), 0, {{4, 1}}, recipes::ModeHeLeak);
        for (int n = 1; n <= kModes; ++n)
            useSensor(n, 0, 59 + n);
        loopbackAddresses();
        ASSERT_TRUE(startSim(kModes, 7));
    }

    // Everything the census can see change.
    struct Snapshot {
        std::size_t prompts = 0, frames = 0;
        std::string windows, state;
    };
    Snapshot snapshot(plat::ui::CommandTarget& target, const std::vector<Entry>& entries) {
        Snapshot s;
        s.prompts = prompts.Records().size();
        for (int n = 1; n <= kModes; ++n)
            s.frames += sim.commands(n).size();
        std::ostringstream w, st;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                w << t->metaObject()->className() << ":" << t->windowTitle().toStdString() << ";";
        CMainFrame* f = program->Frame();
        for (QMdiSubWindow* sub : f->MdiArea()->subWindowList())
            w << "mdi:" << sub->windowTitle().toStdString() << (sub == f->MdiArea()->activeSubWindow() ? "*" : "")
              << ";";
        for (QToolBar* bar : f->findChildren<QToolBar*>())
            w << "bar:" << bar->windowTitle().toStdString() << bar->isVisible() << ";";
        for (const Entry& e : entries) {
            const plat::ui::CmdUI ui = target.QueryCommand(e.id);
            st << e.id << ui.enabled << ui.checked << ";";
        }
        st << "views asked " << watcher.updates << ";";
        for (sensorwindow::CChildFrame* c : windows()) {
            const CVarnixMVXDoc& d = c->Document();
            st << c->windowTitle().toStdString() << "|" << d.MeasurementMode << "|" << d.RecipeNumber << "|"
               << d.Comment << "|" << d.IsModified() << "|" << d.YRanges.Log[0] << ";";
            if (CVarnixMVXView* v = c->GraphView(); v && v->isVisible()) {
                const QImage picture = v->grab().toImage();
                st << QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                                                          int(picture.sizeInBytes())),
                                               QCryptographicHash::Md5)
                          .toHex()
                          .toStdString();
            }
        }
        s.windows = w.str();
        s.state = st.str();
        return s;
    }
    unsigned observed(const Snapshot& a, const Snapshot& b) {
        unsigned e = 0;
        if (b.prompts > a.prompts)
            e |= Box;
        if (b.frames > a.frames)
            e |= Frame;
        if (b.windows != a.windows)
            e |= Window;
        if (b.state != a.state)
            e |= State;
        return e;
    }

    // Runs `e` as its menu item or button would be: its row's effect must show.
    void runAndObserve(const std::string& name, plat::ui::CommandTarget& target, const Entry& e, const Row& row,
                       const std::map<int, plat::ui::DialogBar*>& barOf, const std::vector<Entry>& entries) {
        const Snapshot before = snapshot(target, entries);
        if (barOf.count(e.id) && barOf.at(e.id)->HasOwnHandler(e.id)) {
            if (auto* b = qobject_cast<QAbstractButton*>(barOf.at(e.id)->GetDlgItem(e.id)))
                b->click();
        } else {
            target.ExecuteCommand(e.id);
        }
        uitest::processEvents();
        const Snapshot after = snapshot(target, entries);
        const unsigned seen = observed(before, after);
        EXPECT_NE(seen & row.effect, 0u) << name << " ran and showed nothing its row names (seen " << seen
                                         << ", named " << row.effect << ")";
        if (const NamedBox* box = namedBoxOf(e.id)) {
            const std::vector<plat::ui::PromptRecord> records = prompts.Records();
            const bool shown = std::any_of(records.begin() + std::ptrdiff_t(before.prompts), records.end(),
                                           [&](const plat::ui::PromptRecord& r) { return isNamedBox(*box, r); });
            std::string got;
            for (auto r = records.begin() + std::ptrdiff_t(before.prompts); r != records.end(); ++r)
                got += "[" + r->caption + " / " + std::to_string(r->dialogId) + "]";
            EXPECT_TRUE(shown) << name << " did not open its own window; shown: " << got;
        }
        // Windows a command opened are closed again for the next one.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t != program->Frame() && !openBefore.count(t))
                t->close();
        uitest::processEvents();
    }

    // The census of `entries` in `target`'s route; failures name the window.
    void census(const std::string& window, plat::ui::CommandTarget& target, const std::vector<Entry>& entries,
                const std::map<int, plat::ui::DialogBar*>& barOf, bool documentActive, bool fileWindow,
                const CVarnixMVXDoc* doc = nullptr) {
        const std::vector<plat::ui::CommandTarget*> chain = target.CommandChain();
        openBefore.clear();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                openBefore.insert(t);
        std::set<int> seen;
        for (const Entry& e : entries) {
            if (!seen.insert(e.id).second)
                continue;
            const bool handled =
                std::any_of(chain.begin(), chain.end(),
                            [&](plat::ui::CommandTarget* t) {
                                return t && (t->HasCommandHandler(e.id) || t->HasNotifyHandler(e.id));
                            }) ||
                (barOf.count(e.id) && barOf.at(e.id)->HasOwnHandler(e.id));
            const plat::ui::CmdUI ui = target.QueryCommand(e.id);
            const std::string name = window + ": " + std::to_string(e.id) + " \"" + e.text + "\" (" + e.where + ")";
            if (doc && std::count(std::begin(kRuledCommands), std::end(kRuledCommands), e.id)) {
                EXPECT_EQ(ui.enabled, ruleEnables(e.id, *doc, kIdle))
                    << name << " is " << (ui.enabled ? "enabled" : "grey") << " against its rule";
                ++ruled[e.id];
            }
            if (const plat::ui::PendingCommand* rule = plat::ui::PendingRuleOf(e.id)) {
                EXPECT_FALSE(rule->until.empty()) << name;
                EXPECT_FALSE(ui.enabled) << name << " waits for " << rule->until << " but is enabled";
                continue;
            }
            if (!handled) {
                if (fileWindow && sensorOnly(e.id)) {
                    // The Recipe bar's button of the file's own mode only shows that mode.
                    const bool modeShown = doc && e.id == modeButtonOf(doc->MeasurementMode);
                    EXPECT_TRUE(!ui.enabled || modeShown) << name << " needs the sensor but is enabled in a file window";
                    continue;
                }
                if (!documentActive && std::count(std::begin(kDocumentCommands), std::end(kDocumentCommands), e.id)) {
                    EXPECT_FALSE(ui.enabled) << name << " is enabled with no sensor window";
                    continue;
                }
                ADD_FAILURE() << name << " is dead: no handler on its route and no rule naming the work to come";
                continue;
            }
            const Row* listed = rowOf(e.id);
            const Row row = listed ? *listed : barRow(e.id);
            if (!row.why) {
                ADD_FAILURE() << name << " is handled, but no row names what it shows";
                continue;
            }
            if (row.effect == NotRun) {
                EXPECT_NE(std::string(row.why), "") << name;
                continue;
            }
            if ((!documentActive && kOnSensorWindows.count(e.id)) || idleByDesign(e.id, doc))
                continue;
            if (ui.enabled)
                runAndObserve(name, target, e, row, barOf, entries);
        }
    }

    // The items of `menu` the frame shows (the program removes some by its
    // settings).
    std::vector<Entry> shownItems(const plat::ui::MenuTemplate& menu) {
        std::vector<Entry> all, shown;
        collectMenu(menu.items, "", all);
        for (const Entry& e : all)
            if (program->Frame()->MenuAction(e.id))
                shown.push_back(e);
        return shown;
    }

    void mainWindowCensus() {
        CMainFrame& f = *program->Frame();
        ASSERT_TRUE(f.MdiArea()->subWindowList().isEmpty()) << "the main menu shows while no window is open";
        std::vector<Entry> entries = shownItems(res::MainMenu());
        std::map<int, plat::ui::DialogBar*> barOf;
        collectBars(f, entries, barOf);
        census("main window", f, entries, barOf, false, false);
    }

    void sensorWindowCensus(sensorwindow::CChildFrame& w, const std::string& kind) {
        CMainFrame& f = *program->Frame();
        w.MDIActivate();
        f.RefreshMenuBar();
        uitest::processEvents();
        std::vector<Entry> entries = shownItems(res::SensorMenu());
        std::map<int, plat::ui::DialogBar*> barOf;
        collectBars(w, entries, barOf);
        collectBars(f, entries, barOf);
        w.Document().AddObserver(&watcher);
        census(kind + ", mode " + std::to_string(w.Document().MeasurementMode), w, entries, barOf, true,
               !w.IsLive(), &w.Document());
        w.Document().RemoveObserver(&watcher);
    }

    // Each ruled command of window `w`, through the window's route and
    // through the main window's menu, against its rule in `s`.
    void checkRules(sensorwindow::CChildFrame& w, const Situation& s) {
        if (program->Frame()->MDIGetActive() != &w) {
            w.MDIActivate();
            uitest::processEvents();
        }
        const std::string where = std::string(s.name) + ", mode " + std::to_string(w.Document().MeasurementMode);
        for (int id : kRuledCommands) {
            const bool rule = ruleEnables(id, w.Document(), s);
            EXPECT_EQ(w.QueryCommand(id).enabled, rule) << where << ": " << id << " against its rule";
            EXPECT_EQ(program->Frame()->QueryCommand(id).enabled, rule) << where << ": " << id << " in the menu";
            EXPECT_EQ(w.Document().IsCommandEnabled(id, false), documentRule(id, w.Document(), s))
                << where << ": " << id << " against the document's rule";
        }
    }
    // The Password command locks or unlocks the settings with the
    // program's own password.
    void password(bool lock) {
        prompts.PushDialogAction([lock](QDialog& d) {
            uitest::typeText(&d, 2435, kDefaultPassword);
            EXPECT_TRUE(uitest::click(&d, lock ? 1029 : 2436));
            return plat::ui::IDOK;
        });
        ASSERT_TRUE(program->Frame()->ClickMenu(32923));
        uitest::processEvents();
    }

    // How often each ruled command was checked, and how often it ran.
    std::map<int, int> ruled;
    static constexpr int kModes = 6;
    static constexpr int kDocumentCommands[] = {57603, 57604, 32839, 57607, 57609};
    std::set<QWidget*> openBefore;
    DocWatcher watcher;
};

TEST_F(CommandCensus, TheFileMenusHoldTheDocumentCommands) {
    EXPECT_EQ(fileMenuIds(res::MainMenu()),
              (std::vector<int>{57601, 32921, 32860, 57606, 57665}));
    std::vector<int> sensorIds;
    for (const MenuText& m : kSensorFileMenu)
        sensorIds.push_back(m.id);
    EXPECT_EQ(fileMenuIds(res::SensorMenu()), sensorIds);
    std::vector<Entry> main, sensor;
    collectMenu(res::MainMenu().items, "", main);
    collectMenu(res::SensorMenu().items, "", sensor);
    auto textOf = [](const std::vector<Entry>& items, int id) {
        for (const Entry& e : items)
            if (e.id == id)
                return e.text.substr(e.text.rfind(" > ") + 3);
        return std::string("(missing)");
    };
    for (const MenuText& m : kMainFileMenu)
        EXPECT_EQ(textOf(main, m.id), m.text) << m.id;
    for (const MenuText& m : kSensorFileMenu)
        EXPECT_EQ(textOf(sensor, m.id), m.text) << m.id;
    for (const MenuText& m : kDocumentMenuItems)
        EXPECT_EQ(textOf(sensor, m.id), m.text) << m.id;
}

// Each window of the census is a case of its own: the cases run side by
// side, and one window's work does not hold the others (the eleven windows
// in one case took minutes on a busy machine).
struct CensusWindow {
    const char* name;
    int sensor;        // the live window of this sensor (its mode is its number)
    const char* file;  // else a data-file window of this name (none: the main window)
    int mode;
};
void PrintTo(const CensusWindow& c, std::ostream* os) { *os << c.name; }

class CommandCensusOf : public CommandCensus, public ::testing::WithParamInterface<CensusWindow> {};

TEST_P(CommandCensusOf, EveryCommandIsHandledAndShowsItsEffectOrIsGreyUnderARule) {
    const CensusWindow& c = GetParam();
    if (c.sensor == 0 && c.file == nullptr) {
        mainWindowCensus();
        return;
    }
    if (c.sensor != 0) {
        services->ConnectSensor(c.sensor);
        sensorwindow::CChildFrame* w = window(c.sensor);
        ASSERT_NE(w, nullptr) << "sensor " << c.sensor;
        ASSERT_NE(w->InspectionBar(), nullptr) << "sensor " << c.sensor;
        EXPECT_EQ(w->Document().MeasurementMode, c.mode);
        sensorWindowCensus(*w, "sensor window");
    } else {
        // A data-file window of a mode that is saved to files.
        std::unique_ptr<CVarnixMVXDoc> doc = c.mode == 1   ? datagen::MakeScanDocument(4)
                                             : c.mode == 2 ? datagen::MakeTrendDocument(4)
                                             : c.mode == 3 ? datagen::MakeAnalogDocument(2)
                                                           : datagen::MakeHeLeakDocument(4);
        const std::string path = dir + c.file;
        ASSERT_TRUE(datagen::Save(*doc, path)) << c.file;
        ASSERT_TRUE(program->Frame()->OpenDataFile(path)) << c.file;
        uitest::processEvents();
        sensorwindow::CChildFrame* w = nullptr;
        for (sensorwindow::CChildFrame* f : windows())
            if (f->Document().PathName() == path)
                w = f;
        ASSERT_NE(w, nullptr) << c.file;
        EXPECT_EQ(w->Document().MeasurementMode, c.mode);
        // A data file's window offers every one of these commands: a file
        // with data is never measuring and its settings are not locked.
        for (int id : kRuledCommands)
            if (!sensorOnly(id))
                EXPECT_TRUE(w->QueryCommand(id).enabled) << c.file << ": " << id << " is grey in a data-file window";
        sensorWindowCensus(*w, std::string("data-file window ") + c.file);
    }
    // Each ruled command was met in the window.
    for (int id : kRuledCommands)
        EXPECT_EQ(ruled[id], 1) << id;
}

// The main window, a live window of each of the six modes and a data-file
// window of each mode that has files.
INSTANTIATE_TEST_SUITE_P(Windows, CommandCensusOf,
                         ::testing::Values(CensusWindow{"MainWindow", 0, nullptr, 0},
                                           CensusWindow{"Scan", 1, nullptr, 1},
                                           CensusWindow{"Trend", 2, nullptr, 2},
                                           CensusWindow{"Analog", 3, nullptr, 3},
                                           CensusWindow{"Calibration", 4, nullptr, 4},
                                           CensusWindow{"Degas", 5, nullptr, 5},
                                           CensusWindow{"HeLeak", 6, nullptr, 6},
                                           CensusWindow{"ScanFile", 0, "S1_261214_100000.kzs", 1},
                                           CensusWindow{"TrendFile", 0, "S1_261214_100100.kzt", 2},
                                           CensusWindow{"AnalogFile", 0, "S1_261214_100200.kza", 3},
                                           CensusWindow{"HeLeakFile", 0, "S1_261214_100300.kzt", 6}),
                         [](const ::testing::TestParamInfo<CensusWindow>& i) { return std::string(i.param.name); });

// The rules again, in the states the census above does not reach: every
// live window locked by the Password command; and a measuring window of each
// mode that MES starts, at its start request (before the unit acknowledged
// it), measuring, and stopped again.
TEST_F(CommandCensus, RuledCommandsFollowTheirRulesLockedWithAStartRequestedAndMeasuring) {
    for (int n = 1; n <= kModes; ++n) {
        services->ConnectSensor(n);
        ASSERT_NE(window(n), nullptr) << "sensor " << n;
    }
    ASSERT_NO_FATAL_FAILURE(password(true));
    for (int n = 1; n <= kModes; ++n)
        checkRules(*window(n), {"locked", true});
    ASSERT_NO_FATAL_FAILURE(password(false));
    for (int n = 1; n <= kModes; ++n)
        checkRules(*window(n), kIdle);

    CMainFrame& f = *program->Frame();
    for (int n : {1, 2, 3, 6}) {   // Scan, Trend, Analog, He leak
        sensorwindow::CChildFrame& w = *window(n);
        SCOPED_TRACE("sensor " + std::to_string(n));
        w.MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(w.FilChecked());
        // With the SEM collector the start first switches the SEM on and
        // goes out 3 s later: requested, and not measuring yet.
        const long semOn = countCommand(n, "S1");
        ASSERT_TRUE(f.ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        checkRules(w, {"start requested", false, true, false, false});
        // The SEM's answer is awaited off the window thread.
        services->Link().WaitForCommandThreads();
        uitest::processEvents();
        ASSERT_EQ(countCommand(n, "S1"), semOn + 1);
        ASSERT_EQ(countCommand(n, "ST"), 0);
        checkRules(w, {"start requested", false, true, false, false});
        ASSERT_TRUE(waitFor([&] { return app.Link[n].Measuring.load() != 0 && dataReplies(n) >= 2; }));
        ASSERT_TRUE(waitFor([&] { return w.windowTitle().contains("-measuring-"); }));
        checkRules(w, {"measuring", false, true, true, true});
        w.MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(f.ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(waitFor([&] { return w.windowTitle().contains("-connecting-"); }));
        checkRules(w, {"stopped", false, false, false, false});
        ASSERT_TRUE(f.ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    }
}

}  // namespace
