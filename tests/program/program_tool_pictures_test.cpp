// Every tool bar of the program shows pictures: the main window's File and
// Sensor connection bars, and the Display setting, Recipe setting, Tools,
// Mode and inspection bars of a sensor window. Each command button has a
// picture with something drawn in it and a tool tip; the theme's icons are
// used where the icon theme has them, the program's own drawings where it
// has none (or no theme is installed at all); pointing at a button shows the
// command's prompt in the status line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "mainframe/main_frame.h"
#include "platform/ui/string_table.h"
#include "platform/ui/tool_pictures.h"
#include "resources/mainframe_resources.h"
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

// True when the button's picture is its short word drawn as text: the
// picture a command without a drawing of its own falls back to.
bool showsItsWord(const Button& b) {
    const QString word = b.action->property("shortText").toString().remove('&');
    if (word.isEmpty())
        return false;
    // Command 0 has no picture of its own: its icon is the drawn word.
    const QIcon wordIcon = plat::ui::ToolIcon(0, word, b.bar->palette());
    return b.action->icon().pixmap(b.bar->iconSize()).toImage() == wordIcon.pixmap(b.bar->iconSize()).toImage();
}

bool isConnectButton(int id) {
    const std::vector<int>& ids = res::ConnectCommandIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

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
            // The button's short word drawn in the square is the last resort,
            // not a picture; only the connect buttons show their numbers so.
            if (!isConnectButton(b.id))
                EXPECT_FALSE(showsItsWord(b)) << where << " shows its word instead of a picture";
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

// The prompts of the Display setting bar's commands: the status-line text
// before the "\n", the tool tip after it.
const std::map<int, std::string>& displayPrompts() {
    static const std::map<int, std::string> t = {
        {32786, "The display of the screen is set.\nDisplay setting"},
        {32829, "Show or hide Numeric display\nToggle Numeric display"},
        {32850, "Changes the display ratio of two graphs. (2 graphs)"},
        {32820, "The graph is moved to the left\nLeft shift"},
        {32821, "The graph is moved to the right\nRight shift"},
        {32828, "The graph is moved to the left(wide)\nLeft shift"},
        {32827, "The graph is moved to the right(wide)\nRight shift"},
        {32825, "Expand X axis\nExpand"},
        {32826, "Shrink X axis\nShrink"},
        {32838, "The width of the display is matched to the width of the measurement. \nFitting"},
        {32848, "Display the latest data.\nLatest data"},
        {32833, "Cursor is moved to the left.\nmove left"},
        {32834, "Cursor is moved to the right.\nmove rigth"},
    };
    return t;
}

// Every button of every bar whose command has a prompt: pointing at it puts
// the text before the "\n" in the main window's status line, and its tool
// tip is the text after it (the whole prompt where it has no tip part).
TEST_F(ToolPictures, PointingAtAButtonShowsItsPromptInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(startWithInspection());
    program->Frame()->show();
    uitest::processEvents();
    // The cursor commands have keys, not buttons: their prompts are there
    // for the menu and the keys all the same.
    for (int id : {32833, 32834}) {
        EXPECT_TRUE(plat::ui::HasString(id)) << id;
        EXPECT_EQ(plat::ui::LoadString(id), displayPrompts().at(id)) << id;
    }
    std::set<int> displayButtons;
    int checked = 0;
    for (const Button& b : buttonsOf(program->Frame())) {
        const std::string where = b.bar->windowTitle().toStdString() + " " + std::to_string(b.id);
        if (const auto it = displayPrompts().find(b.id); it != displayPrompts().end()) {
            displayButtons.insert(b.id);
            EXPECT_EQ(plat::ui::LoadString(b.id), it->second) << where;
        }
        if (!plat::ui::HasString(b.id))
            continue;
        const std::string text = plat::ui::LoadString(b.id);
        const auto nl = text.find('\n');
        const QString prompt = QString::fromStdString(text.substr(0, nl));
        const QString tip = QString::fromStdString(nl == std::string::npos ? text : text.substr(nl + 1));
        ASSERT_FALSE(prompt.isEmpty()) << where;
        EXPECT_EQ(b.action->toolTip(), tip) << where;
        QWidget* button = b.bar->widgetForAction(b.action);
        ASSERT_NE(button, nullptr) << where;
        program->Frame()->statusBar()->clearMessage();
        QEnterEvent enter(QPointF(4, 4), button->mapTo(button->window(), QPointF(4, 4)),
                          button->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(program->Frame()->statusBar()->currentMessage(), prompt) << where;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        ++checked;
    }
    program->Frame()->statusBar()->clearMessage();
    // Every display command of the bar was among them, and buttons of the
    // main window's bars and the inspection bar too.
    for (const auto& [id, text] : displayPrompts())
        if (id != 32833 && id != 32834)
            EXPECT_TRUE(displayButtons.count(id)) << "no button " << id;
    EXPECT_GT(checked, int(displayPrompts().size()) + 17);
}

}  // namespace
