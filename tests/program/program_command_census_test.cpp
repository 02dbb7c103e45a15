// The command census: every menu item and bar button of the main window,
// and of a connected sensor's window in each measurement mode, is either
// wired to a handler somewhere on the window's command route or grey under
// a rule that names the work still to come. A new command nobody handles
// fails here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/frame.h"
#include "platform/ui/pending_commands.h"
#include "resources/mainframe_resources.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"

namespace {

// ===================================================================
// EXPECTED GAPS: commands other work in progress wires. Each entry names
// that work; delete an entry once its command is handled (the census then
// reports the entry as stale). Empty while every command is wired or grey
// under a rule.
// ===================================================================
struct ExpectedGap {
    int id;
    const char* until;
    const char* what;
};
const ExpectedGap kExpectedGaps[] = {
    {0, "", ""},
};

// The sensor document's own commands: routed to the active sensor window;
// with none active nothing handles them and the framework shows them grey.
const int kDocumentCommands[] = {57603, 57604, 57607, 57609};

const ExpectedGap* expectedGap(int id) {
    for (const ExpectedGap& g : kExpectedGaps)
        if (g.id != 0 && g.id == id)
            return &g;
    return nullptr;
}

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

class CommandCensus : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        waitLimitMs = 8000;
        ASSERT_NO_FATAL_FAILURE(startProgram("census", 1200, 800));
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

    // The census of `ids` in `target`'s route; failures name the window.
    void census(const std::string& window, plat::ui::CommandTarget& target, const std::vector<Entry>& entries,
                const std::map<int, plat::ui::DialogBar*>& barOf, bool documentActive) {
        const std::vector<plat::ui::CommandTarget*> chain = target.CommandChain();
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
            if (const plat::ui::PendingCommand* rule = plat::ui::PendingRuleOf(e.id)) {
                EXPECT_FALSE(rule->until.empty()) << name;
                EXPECT_FALSE(ui.enabled) << name << " waits for " << rule->until << " but is enabled";
                continue;
            }
            if (handled) {
                if (expectedGap(e.id))
                    stale.insert(e.id);
                continue;
            }
            if (expectedGap(e.id)) {
                gapsSeen.insert(e.id);
                continue;
            }
            if (!documentActive && std::find(std::begin(kDocumentCommands), std::end(kDocumentCommands), e.id) !=
                                       std::end(kDocumentCommands)) {
                EXPECT_FALSE(ui.enabled) << name << " is enabled with no sensor window";
                continue;
            }
            ADD_FAILURE() << name << " is dead: no handler on its route and no rule naming the work to come";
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
        f.SetMenuForSensorWindows(false);
        std::vector<Entry> entries = shownItems(res::MainMenu());
        std::map<int, plat::ui::DialogBar*> barOf;
        collectBars(f, entries, barOf);
        census("main window", f, entries, barOf, false);
    }

    void sensorWindowCensus(sensorwindow::CChildFrame& w) {
        CMainFrame& f = *program->Frame();
        w.MDIActivate();
        f.RefreshMenuBar();
        std::vector<Entry> entries = shownItems(res::SensorMenu());
        std::map<int, plat::ui::DialogBar*> barOf;
        collectBars(w, entries, barOf);
        collectBars(f, entries, barOf);
        census("sensor window, mode " + std::to_string(w.Document().MeasurementMode), w, entries, barOf, true);
    }

    static constexpr int kModes = 6;
    std::set<int> stale, gapsSeen;
};

TEST_F(CommandCensus, EveryCommandIsHandledOrGreyUnderANamedRule) {
    mainWindowCensus();
    std::set<int> modes;
    for (int n = 1; n <= kModes; ++n) {
        services->ConnectSensor(n);
        sensorwindow::CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr) << "sensor " << n;
        modes.insert(w->Document().MeasurementMode);
        sensorWindowCensus(*w);
    }
    EXPECT_EQ(modes, (std::set<int>{1, 2, 3, 4, 5, 6}));
    std::ostringstream s;
    for (int id : stale)
        s << " " << id;
    EXPECT_TRUE(stale.empty()) << "handled now, delete from the expected gaps:" << s.str();
}

}  // namespace
