// Every tool bar of the program shows pictures: the main window's File and
// Sensor connection bars, and the Display setting, Recipe setting, Tools,
// Mode and inspection bars of a sensor window. Each command button has a
// picture with something drawn in it and a tool tip; the theme's icons are
// used where the icon theme has them, the program's own drawings where it
// has none (or no theme is installed at all); pointing at a button shows the
// command's prompt in the status line.
#include <gtest/gtest.h>

#include <QAction>
#include <QEnterEvent>
#include <QIcon>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "mainframe/main_frame.h"
#include "platform/ui/string_table.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kTrendSlot = 65;

// True when some pixel of the picture is not fully transparent.
bool drawsSomething(const QIcon& icon, QSize size) {
    const QImage img = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return true;
    return false;
}

struct Button {
    QToolBar* bar;
    QAction* action;
    int id;
};

// The command buttons of every tool bar under `top` (the frame and the
// windows inside it).
std::vector<Button> buttonsOf(QWidget* top) {
    std::vector<Button> out;
    for (QToolBar* bar : top->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (const QVariant id = a->property("commandId"); id.isValid())
                out.push_back({bar, a, id.toInt()});
    return out;
}

class ToolPictures : public testsupport::SimProgramFixture {
protected:
    void startWithInspection() {
        ASSERT_NO_FATAL_FAILURE(startProgram("tool-pictures", 1066, 700));
        app.InspectionFlag = 1;
        app.SensorTypes[0] = connecttest::MakeType("PNQ100", 1, 100, kTrendSlot);
        app.SensorTypeCount = 1;
        connecttest::MakeTrendRecipe(app.Recipe(kTrendSlot), 0, {{28, 1}});
        useSensor(1, 0, kTrendSlot);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1(1, 7));
        ASSERT_NE(window(1), nullptr);
    }

    // Every button of every bar: a picture that draws something at the bar's
    // size, the button shown as that picture, and a tool tip. Returns the
    // buttons for further checks.
    std::vector<Button> checkEveryButton() {
        program->Frame()->show();
        uitest::processEvents();
        std::vector<Button> buttons = buttonsOf(program->Frame());
        std::set<int> bars;
        for (const Button& b : buttons) {
            bars.insert(b.bar->objectName().mid(b.bar->objectName().indexOf(QRegularExpression("\\d"))).toInt());
            const std::string where = b.bar->windowTitle().toStdString() + " " + std::to_string(b.id) + " \"" +
                                      b.action->text().toStdString() + "\"";
            EXPECT_FALSE(b.action->icon().isNull()) << where;
            EXPECT_TRUE(drawsSomething(b.action->icon(), b.bar->iconSize())) << where;
            EXPECT_FALSE(b.action->toolTip().trimmed().isEmpty()) << where;
            auto* tb = qobject_cast<QToolButton*>(b.bar->widgetForAction(b.action));
            EXPECT_NE(tb, nullptr) << where;
            if (tb)
                EXPECT_EQ(tb->toolButtonStyle(), Qt::ToolButtonIconOnly) << where;
        }
        // File 128, Sensor connection 145, Display setting 158, Recipe
        // setting 160, Tools 257, Mode 259, inspection 423.
        for (int id : {128, 145, 158, 160, 257, 259, 423})
            EXPECT_TRUE(bars.count(id)) << "no tool bar " << id;
        return buttons;
    }
};

TEST_F(ToolPictures, EveryButtonOfEveryBarHasAPictureAndATip) {
    ASSERT_NO_FATAL_FAILURE(startWithInspection());
    const std::vector<Button> buttons = checkEveryButton();
    // The installed theme gives the File bar's Open and the paging buttons
    // their pictures; a command the theme has no name for keeps the own one.
    for (const Button& b : buttons) {
        if (b.id == 57601)
            EXPECT_EQ(b.action->icon().name(), "document-open");
        if (b.id == 32828)
            EXPECT_EQ(b.action->icon().name(), "go-first");
        if (b.id == 32829)
            EXPECT_TRUE(b.action->icon().name().isEmpty());
    }
    // The short words stay as the tool tips where the command has none of
    // its own; the sensor connect buttons keep their numbers.
    for (const Button& b : buttons)
        if (b.id == 32829)
            EXPECT_EQ(b.action->toolTip(), "Num");
}

TEST_F(ToolPictures, WithoutAnIconThemeTheOwnDrawingsServe) {
    // No theme anywhere: nothing the theme would give is found.
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({QString::fromStdString(testenv::makeTempDir("no-icon-theme"))});
    ASSERT_NO_FATAL_FAILURE(startWithInspection());
    const std::vector<Button> buttons = checkEveryButton();
    for (const Button& b : buttons)
        EXPECT_TRUE(b.action->icon().name().isEmpty()) << b.id;
    QIcon::setThemeSearchPaths(paths);
}

TEST_F(ToolPictures, APaletteChangeRedrawsTheOwnPictures) {
    ASSERT_NO_FATAL_FAILURE(startWithInspection());
    plat::ui::ToolBar* bar = window(1)->FindToolBar(sensorwindow::IDR_TOOLS_BAR);
    ASSERT_NE(bar, nullptr);
    QAction* bg = bar->Button(sensorwindow::ID_TOOLS_BACKGROUND);
    ASSERT_NE(bg, nullptr);
    auto inkOf = [&] {
        const QImage img = bg->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) == 255)
                    return QColor(img.pixel(x, y));
        return QColor();
    };
    QPalette dark = bar->Bar()->palette();
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::Button, QColor(40, 40, 40));
    bar->Bar()->setPalette(dark);
    EXPECT_GT(inkOf().lightness(), 200);
    dark.setColor(QPalette::ButtonText, QColor(10, 10, 10));
    bar->Bar()->setPalette(dark);
    EXPECT_LT(inkOf().lightness(), 60);
}

TEST_F(ToolPictures, PointingAtAButtonShowsItsPromptInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(startWithInspection());
    program->Frame()->show();
    uitest::processEvents();
    // A main-window button and a sensor-window button (with a prompt of the
    // window's own commands).
    struct Case {
        QWidget* frame;
        int bar;
        int command;
    };
    const Case cases[] = {{program->Frame(), 128, 57601},
                          {window(1), sensorwindow::IDR_DISPLAY_BAR, 32786},
                          {window(1), sensorwindow::IDR_INSPECTION_BAR, 32981}};
    for (const Case& c : cases) {
        auto* frame = static_cast<plat::ui::FrameBase*>(c.frame);
        plat::ui::ToolBar* bar = frame->FindToolBar(c.bar);
        ASSERT_NE(bar, nullptr) << c.bar;
        QWidget* button = bar->Bar()->widgetForAction(bar->Button(c.command));
        ASSERT_NE(button, nullptr) << c.command;
        const std::string text = plat::ui::LoadString(c.command);
        const QString prompt = QString::fromStdString(text.substr(0, text.find('\n')));
        ASSERT_FALSE(prompt.isEmpty()) << c.command;
        QEnterEvent enter(QPointF(4, 4), button->mapTo(button->window(), QPointF(4, 4)),
                          button->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(program->Frame()->statusBar()->currentMessage(), prompt) << c.command;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        program->Frame()->statusBar()->clearMessage();
    }
}

}  // namespace
