// The bars of a sensor window in the program: with the inspection option
// turned on in CorvaneRGA.INI, a maximised sensor window in a main window of
// 1,066 pixels has more bars than one row holds. They wrap onto further
// rows, so that every button of every bar is in sight and none is left
// behind a bar's overflow arrow.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <string>

#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/inspection_state.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

constexpr int kShippedTrend = 62;

class SensorBars : public testsupport::SimProgramFixture {
protected:
    // The shipped folder with the inspection option turned on in its INI
    // file, read as the start-up reads it; the start-up's question about the
    // recipe count (the shipped file has no inspection recipes) answered Yes.
    void useShippedFolderWithInspection() {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("sensor-bars");
        const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
        for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
            const auto bytes = plat::readFileBytes(src + name);
            ASSERT_TRUE(bytes) << name;
            ASSERT_TRUE(plat::writeFileAtomic(dir + name, *bytes));
        }
        plat::IniDocument edit = plat::IniDocument::load(dir + "CorvaneRGA.INI");
        edit.setString("Inspection", "InspectionFlag", "1");
        ASSERT_TRUE(edit.save(dir + "CorvaneRGA.INI"));
        app.SetProgramFolder(dir);
        const plat::IniDocument ini = plat::IniDocument::load(app.IniPath);
        app.LoadIniGroup1(ini);
        app.LoadIniGroup2(ini);
        ASSERT_EQ(app.InspectionFlag, 1);
        ASSERT_TRUE(app.LoadSensorTypes(ini));
        prompts.PushAnswer(plat::ui::IDYES);
        ASSERT_TRUE(app.LoadRecipes(ini));
        app.LoadIniGroup3(ini);
    }
};

TEST_F(SensorBars, AMaximisedWindowWithInspectionShowsEveryButtonOfEveryBar) {
    ASSERT_NO_FATAL_FAILURE(useShippedFolderWithInspection());
    ASSERT_NO_FATAL_FAILURE(startProgramIn(dir, 1066, 700));
    useSensor(1, 0, kShippedTrend);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1(1, 7));
    sensorwindow::CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    // Maximised by the operator: it fills the main window's area.
    w->SubWindow()->showNormal();
    uitest::processEvents();
    w->SubWindow()->showMaximized();
    const int area = program->Frame()->MdiArea()->viewport()->width();
    ASSERT_TRUE(waitFor([&] { return w->SubWindow()->width() == area; })) << w->SubWindow()->width() << " " << area;
    ASSERT_NE(w->FindToolBar(sensorwindow::IDR_INSPECTION_BAR), nullptr) << "the inspection bar is there";

    // A bar whose buttons do not fit shows its overflow arrow and hides the
    // buttons that went into the arrow's menu.
    auto everyButtonShown = [&](std::string* why) {
        bool ok = true;
        for (QToolBar* bar : w->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            if (bar->isHidden())
                continue;
            const std::string name = bar->windowTitle().toStdString();
            if (auto* ext = bar->findChild<QToolButton*>("qt_toolbar_ext_button"); ext && ext->isVisible()) {
                ok = false;
                if (why) *why += name + ": overflow arrow shown\n";
            }
            if (bar->geometry().right() >= w->width()) {
                ok = false;
                if (why) *why += name + ": runs past the window's right edge\n";
            }
            for (QAction* a : bar->actions()) {
                if (a->isSeparator())
                    continue;
                QWidget* b = bar->widgetForAction(a);
                if (!b || !b->isVisible() || !bar->rect().contains(b->geometry())) {
                    ok = false;
                    if (why) *why += name + ": \"" + a->text().toStdString() + "\" not shown\n";
                }
            }
        }
        return ok;
    };
    waitFor([&] { return everyButtonShown(nullptr); });
    // The documentation's picture of the window when CORVANE_SCREENSHOTS names a folder.
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        w->grab().save(QString::fromStdString(std::string(out) + "/sensor-window-bars.png"));
    std::string why;
    EXPECT_TRUE(everyButtonShown(&why)) << why;
    int buttons = 0;
    for (QToolBar* bar : w->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (!bar->isHidden())
            for (QAction* a : bar->actions())
                buttons += a->property("commandId").isValid();
    // Display setting 14, Recipe setting 7, Tools and the inspection bar's 17.
    EXPECT_GE(buttons, 14 + 7 + 17);
}

}  // namespace
