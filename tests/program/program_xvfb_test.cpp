// The real program on a virtual X server with its xcb windows: a generated
// Scan file opened from the command line, Ctrl+D typed on the keyboard opens
// the display-setting sheet as a window of its own, the screen holds a drawn
// picture, Escape closes the sheet and the program ends cleanly on SIGTERM.
// A generated Trend file: Ctrl+D opens "Trend display setting"; Ctrl+P opens
// the print dialog, whose Escape prints nothing. On an 800 x 600 screen the
// print preview lies wholly on the screen. With sensor 1 connected to its
// simulated unit, Enter and Escape in the Sensor Unit Maintenance message
// windows do what each window's table says; a T.P. setpoint typed into its
// dialog and OK'd is in the profile on the disk when the program is killed.
#include <gtest/gtest.h>

#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"
#include "tools/datagen/datagen.h"
#include "view/search_dialog.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

using namespace std::chrono_literals;
using testsupport::XvfbSession;

TEST(ProgramOnXServer, CtrlDOpensTheScanSheetWindowAndEscapeClosesIt) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;

    const std::string dir = testenv::makeTempDir("xvfb");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n";
    const std::string file = dir + "S1_231114_221320.kzs";
    ASSERT_TRUE(datagen::Save(*datagen::MakeScanDocumentWithAnalogs(12), file));

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, {});
    // Windows and boxes wait for the keyboard here, as for a person.
    env.remove("CORVANE_UNATTENDED");
    env.remove("CORVANE_CTRL_HELD");
    env = x.programEnvironment(env);
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env, {"-nologo", QString::fromStdString(file)}));

    const std::string main = x.waitForWindow("^CorvaneRGA", 30s);
    ASSERT_FALSE(main.empty()) << "the main window never came up on " << x.display();
    // The file's window is drawn once the screen stops changing.
    QImage before;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            QImage now = x.screenshot();
            const bool settled = !now.isNull() && now == before && XvfbSession::distinctColours(now, 64) >= 64;
            before = now;
            return settled;
        },
        20s))
        << "the screen never settled on a drawn window";

    // The window as it stands now: on a busy machine the id first found was
    // once gone by the time the screen settled.
    const std::string settled = x.waitForWindow("^CorvaneRGA", 5s);
    ASSERT_TRUE(x.focus(settled));
    ASSERT_TRUE(x.key("ctrl+d"));
    const std::string sheet = x.waitForWindow("^Scan display setting$", 10s);
    ASSERT_FALSE(sheet.empty()) << "Ctrl+D showed no \"Scan display setting\" window";

    // The sheet is painted: its area holds text and controls, and the screen
    // differs from the one before it.
    ASSERT_TRUE(x.expose(sheet));
    QImage shot;
    const QRect area = x.geometry(sheet);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = x.screenshot(&why);
            return !shot.isNull() && area.isValid() &&
                   XvfbSession::distinctColours(shot.copy(area), 16) >= 16;
        },
        5s))
        << "the sheet window at " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
        << " was not drawn " << why << (shot.save(QString::fromStdString(dir + "screen.png")) ? " (screen.png)" : "");
    EXPECT_NE(shot, before);
    EXPECT_GE(XvfbSession::distinctColours(shot), 64);
    shot.save(QString::fromStdString(dir + "screen.png"));

    ASSERT_TRUE(x.focus(sheet));
    ASSERT_TRUE(x.key("Escape"));
    EXPECT_TRUE(x.waitForWindowGone("^Scan display setting$", 5s)) << "Escape left the sheet open";
    EXPECT_EQ(p.state(), QProcess::Running);

    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// The program started on a virtual X server with `file` opened from the
// command line, its window drawn.
struct XProgram {
    XvfbSession x;
    QProcess p;
    std::string dir, home, main;
    QImage drawn;
    // Lines of an answer script for the program's boxes and dialogs; empty:
    // they wait for the keyboard, as for a person.
    std::vector<std::string> answers;
    // The program's profile, and where the simulated units listen (none:
    // no unit answers).
    std::string profile = "[General]\nStartUpDialog=i:0\n";
    std::string ports;

    // Without `save` no file is opened; `prepare` may add files to the
    // program's folder first.
    void start(const std::string& name, const std::function<bool(const std::string&)>& save,
               const std::function<void(const std::string&)>& prepare = {},
               const std::string& screen = "1280x1024x24") {
        std::string why;
        ASSERT_TRUE(x.start(&why, screen)) << "no virtual X server: " << why;
        dir = testenv::makeTempDir("xvfb");
        home = dir + "home/";
        const std::string runtime = dir + "rt/";
        testsupport::makeProgramHome(home, runtime);
        if (prepare)
            prepare(home);
        std::ofstream(dir + "profile.ini") << profile;
        QStringList args = {"-nologo"};
        if (save) {
            const std::string file = dir + name;
            ASSERT_TRUE(save(file));
            args << QString::fromStdString(file);
        }
        QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
        env.remove("CORVANE_UNATTENDED");
        if (!answers.empty()) {
            std::ofstream script(dir + "answers.txt");
            for (const std::string& a : answers)
                script << a << "\n";
            env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
        }
        env.remove("CORVANE_CTRL_HELD");
        env = x.programEnvironment(env);
        ASSERT_TRUE(testsupport::startMainProgram(p, env, args));
        main = x.waitForWindow("^CorvaneRGA", 30s);
        ASSERT_FALSE(main.empty()) << "the main window never came up on " << x.display();
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                QImage now = x.screenshot();
                const bool settled = !now.isNull() && now == drawn && XvfbSession::distinctColours(now, 64) >= 64;
                drawn = now;
                return settled;
            },
            20s))
            << "the screen never settled on a drawn window";
        // The window as it stands now: on a busy machine the id first found
        // was once gone by the time the screen settled.
        main = x.waitForWindow("^CorvaneRGA", 5s);
        ASSERT_FALSE(main.empty());
    }
    // Types `keys` on the main window; the window named `title` comes up
    // drawn, Escape closes it.
    void openAndEscape(const std::string& keys, const std::string& title) {
        ASSERT_TRUE(x.focus(main));
        ASSERT_TRUE(x.key(keys));
        const std::string w = x.waitForWindow(title, 10s);
        ASSERT_FALSE(w.empty()) << keys << " showed no " << title << " window";
        ASSERT_TRUE(x.expose(w));
        QImage shot;
        std::string why;
        const QRect area = x.geometry(w);
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                shot = x.screenshot(&why);
                return !shot.isNull() && area.isValid() && XvfbSession::distinctColours(shot.copy(area), 16) >= 16;
            },
            5s))
            << title << " was not drawn " << why;
        EXPECT_NE(shot, drawn);
        ASSERT_TRUE(x.focus(w));
        ASSERT_TRUE(x.key("Escape"));
        EXPECT_TRUE(x.waitForWindowGone(title, 5s)) << "Escape left " << title << " open";
        EXPECT_EQ(p.state(), QProcess::Running);
    }
    void stop() {
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
};

TEST(ProgramOnXServer, CtrlDOpensTheTrendSheetWindow) {
    XProgram run;
    ASSERT_NO_FATAL_FAILURE(run.start("S1_231114_221320.kzt", [](const std::string& f) {
        return datagen::Save(*datagen::MakeTrendDocument(600), f);
    }));
    ASSERT_NO_FATAL_FAILURE(run.openAndEscape("ctrl+d", "^Trend display setting$"));
    run.stop();
}

TEST(ProgramOnXServer, CtrlPOpensThePrintDialogAndEscapePrintsNothing) {
    XProgram run;
    ASSERT_NO_FATAL_FAILURE(run.start("S1_231114_221320.kzt", [](const std::string& f) {
        return datagen::Save(*datagen::MakeTrendDocument(600), f);
    }));
    ASSERT_NO_FATAL_FAILURE(run.openAndEscape("ctrl+p", "^Print"));
    // Nothing was printed into the program's folders.
    for (const auto& e : std::filesystem::recursive_directory_iterator(run.dir))
        EXPECT_NE(e.path().extension(), ".pdf") << e.path();
    run.stop();
}

// On a screen of 800 x 600, File > Print Preview opens a window that lies
// wholly on the screen; Escape closes it.
TEST(ProgramOnXServer, PrintPreviewFitsASmallScreen) {
    XProgram run;
    ASSERT_NO_FATAL_FAILURE(run.start(
        "S1_231114_221320.kzt", [](const std::string& f) { return datagen::Save(*datagen::MakeTrendDocument(600), f); },
        {}, "800x600x24"));
    XvfbSession& x = run.x;
    ASSERT_TRUE(x.focus(run.main));
    ASSERT_TRUE(x.menu("alt+f", "v"));
    const std::string preview = x.waitForWindow("^Print Preview$", 10s);
    ASSERT_FALSE(preview.empty()) << "the File menu showed no Print Preview";
    const QRect r = x.geometry(preview);
    ASSERT_TRUE(r.isValid());
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(r))
        << "the preview at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    ASSERT_TRUE(x.focus(preview));
    ASSERT_TRUE(x.key("Escape"));
    EXPECT_TRUE(x.waitForWindowGone("^Print Preview$", 5s)) << "Escape left the preview open";
    run.stop();
}

// A Trend file of 120 records a second apart from `start`, all of lot `lot`.
bool saveTrendOfLot(const std::string& path, std::int64_t start, const char* lot) {
    auto d = datagen::MakeTrendDocument(120);
    if (!d)
        return false;
    for (int k = 0; k < d->RecordCount; ++k) {
        CMVXData* r = d->Record(k);
        r->TimeStamp = start + k;
        r->ElapsedSeconds = k;
        for (double& e : r->SplitElapsed)
            e = k;
        std::snprintf(r->LotText, sizeof r->LotText, "%s", lot);
    }
    d->StartTime = start;
    return datagen::Save(*d, path);
}

// The MDI area's background: the colour most of the main window's right
// edge has (the toolbars and the status bar take the rest of it).
QRgb mdiBackground(const QImage& shot, const QRect& main) {
    std::map<QRgb, int> seen;
    const int x = main.right() - 3;
    for (int y = main.top(); y <= main.bottom(); ++y)
        ++seen[shot.pixel(x, y)];
    return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// The size of the one restored sub-window at the MDI area's top-left
// corner: the run of pixels other than the background from that corner,
// to the right and downwards. Invalid when the area shows no background
// (a maximised window fills it).
QSize cornerWindowSize(const QImage& shot, const QRect& main) {
    const QRgb bg = mdiBackground(shot, main);
    // The area's rows: those whose right-edge pixel is background.
    int top = -1, bottom = -1;
    for (int y = main.top(); y <= main.bottom(); ++y)
        if (shot.pixel(main.right() - 3, y) == bg) {
            if (top < 0) top = y;
            bottom = y;
        }
    if (top < 0)
        return {};
    // Its left edge: the first background pixel of a row near its bottom
    // (below the window; the last rows are the area's frame).
    int left = -1;
    for (int x = main.left(); x <= main.right() && left < 0; ++x)
        if (shot.pixel(x, bottom - 20) == bg)
            left = x;
    if (left < 0)
        return {};
    int w = 0, h = 0;
    while (left + w <= main.right() && shot.pixel(left + w, top + 10) != bg)
        ++w;
    while (top + h <= bottom && shot.pixel(left + 10, top + h) != bg)
        ++h;
    return {w, h};
}

// Whether any pixel of the main window's MDI area shows its background.
bool mdiBackgroundShows(const QImage& shot, const QRect& main) {
    const QRgb bg = mdiBackground(shot, main);
    int n = 0;
    for (int y = main.top() + main.height() / 4; y <= main.bottom() - main.height() / 8; ++y)
        n += shot.pixel(main.right() - 3, y) == bg && shot.pixel(main.left() + main.width() / 2, y) == bg;
    return n > 0;
}

// The screen once it stops changing.
QImage settledScreen(XvfbSession& x) {
    QImage before, now;
    testsupport::waitFor(
        [&] {
            now = x.screenshot();
            const bool same = !now.isNull() && now == before;
            before = now;
            return same;
        },
        20s);
    return now;
}

// The framed controls of `size` (push buttons, drop-down lists) in `img`:
// rectangles whose four sides are each of one colour, their corners
// rounded by a few pixels. Their outlines.
std::vector<QRect> framedControls(const QImage& img, QSize size) {
    std::vector<QRect> out;
    const int w = size.width(), h = size.height();
    auto sideAt = [&](int x, int y, QRgb c) {
        if (x < 0 || x >= img.width())
            return false;
        for (int k = 3; k < h - 3; ++k)
            if (img.pixel(x, y + k) != c)
                return false;
        return true;
    };
    for (int y = 0; y + h <= img.height(); ++y) {
        for (int x = 0; x < img.width();) {
            const QRgb c = img.pixel(x, y);
            int run = 1;
            while (x + run < img.width() && img.pixel(x + run, y) == c)
                ++run;
            // The top side runs between the rounded corners; the bottom one
            // matches it.
            if (run >= w - 6 && run <= w - 2 && img.pixel(x + run / 2, y + h / 2) != c) {
                bool bottom = true;
                for (int k = 0; bottom && k < run; ++k)
                    bottom = img.pixel(x + k, y + h - 1) == c;
                int left = -1, right = -1;
                for (int d = 1; d <= 3 && bottom; ++d) {
                    if (left < 0 && sideAt(x - d, y, c))
                        left = x - d;
                    if (right < 0 && sideAt(x + run - 1 + d, y, c))
                        right = x + run - 1 + d;
                }
                if (bottom && left >= 0 && right >= 0)
                    out.push_back(QRect(QPoint(left, y), QPoint(right, y + h - 1)));
            }
            x += run;
        }
    }
    return out;
}

// Clicks the Restore button of the maximised window (the middle one of the
// window's buttons at the menu bar's right end of `main`); the screen once
// it has settled.
QImage restoreTheMaximisedWindow(XProgram& run, const QRect& main) {
    const QString x = QString::number(main.right() - 31), y = QString::number(main.top() + 8);
    EXPECT_EQ(run.x.xdotool({"mousemove", "--sync", x, y}).code, 0);
    EXPECT_EQ(run.x.xdotool({"click", "1"}).code, 0);
    return settledScreen(run.x);
}

// The active sub-window on `shot`, inside `main`: the one whose title bar is
// drawn in the selection colour (bluish), down to the first row of one
// colour across its width below it (its frame's bottom edge). Invalid when
// no such title bar shows.
QRect activeWindow(const QImage& shot, const QRect& main) {
    auto bluish = [](QRgb c) { return qBlue(c) > qRed(c) + 60 && qBlue(c) > 100; };
    // The longest run of the selection colour in row y: length, first x.
    auto longestRun = [&](int y) {
        std::pair<int, int> best{0, 0};
        int run = 0;
        for (int x = main.left(); x <= main.right(); ++x) {
            run = bluish(shot.pixel(x, y)) ? run + 1 : 0;
            if (run > best.first)
                best = {run, x - run + 1};
        }
        return best;
    };
    int width = 0, left = 0, row = -1;
    for (int y = main.top(); y <= main.bottom(); ++y)
        if (const auto r = longestRun(y); r.first > width) {
            width = r.first;
            left = r.second;
            row = y;
        }
    if (width < 100)
        return {};
    const int right = left + width - 1;
    // The title bar's top row: its rounded corners shorten the run a little.
    int top = row;
    for (int y = std::max(main.top(), row - 40); y < row; ++y)
        if (longestRun(y).first >= width - 12) {
            top = y;
            break;
        }
    for (int y = row + 1; y <= main.bottom(); ++y) {
        const QRgb c = shot.pixel(left, y);
        bool level = !bluish(c);
        for (int x = left; level && x <= right; ++x)
            level = shot.pixel(x, y) == c;
        if (level)
            return QRect(QPoint(left, top), QPoint(right, y));
    }
    return {};
}

// The centres of the "Sensor connection" bar's connect buttons on `shot`,
// sensor 1 first: 32 framed squares in a row near the top of `main`, at
// even spacing. Empty when they are not found.
std::vector<QPoint> connectButtons(const QImage& shot, const QRect& main) {
    auto dark = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 200; };
    for (int y = main.top(); y < main.top() + 80 && y < shot.height(); ++y) {
        // The top edges of the squares in this row: dark runs of 9..13 pixels.
        std::vector<int> starts;
        int run = 0;
        for (int x = main.left(); x <= main.right() + 1; ++x) {
            if (x <= main.right() && dark(shot.pixel(x, y))) {
                ++run;
                continue;
            }
            if (run >= 9 && run <= 13)
                starts.push_back(x - run);
            run = 0;
        }
        for (std::size_t i = 0; i + 32 <= starts.size(); ++i) {
            const int pitch = starts[i + 1] - starts[i];
            bool even = pitch >= 16 && pitch <= 40;
            for (std::size_t k = 1; even && k < 32; ++k)
                even = starts[i + k] - starts[i + k - 1] == pitch;
            if (!even)
                continue;
            std::vector<QPoint> out;
            for (std::size_t k = 0; k < 32; ++k)
                out.push_back({starts[i + k] + 5, y + 7});
            return out;
        }
    }
    return {};
}

// A new window comes up maximised; its Restore gives it its normal size of
// 900 x 600, not the size it had before it was first maximised: the first
// window (a file named on the command line, where Window > Cascade gives it
// that size as well), and a window opened while another one is maximised,
// which comes up maximised too: a file from the File menu (Ctrl+O), and
// sensor 2 connected by its connect button while sensor 1's window is
// maximised.
// Each way of opening is a test of its own: three program runs, each with
// its connects, went past one test's time limit on a busy machine.
enum class Opened { CommandLine, FileMenu, ConnectButton };
const char* openedName(Opened o) {
    return o == Opened::CommandLine ? "FileFromTheCommandLine"
           : o == Opened::FileMenu  ? "FileFromTheFileMenu"
                                    : "SensorFromItsConnectButton";
}
void PrintTo(Opened o, std::ostream* os) { *os << openedName(o); }
class ANewMaximisedWindow : public ::testing::TestWithParam<Opened> {};

TEST_P(ANewMaximisedWindow, RestoresToItsNormalSize) {
    const Opened how = GetParam();
    XProgram run;
    sensorsim::SimEngine sim;
    const std::string folder = testenv::makeTempDir("xvfb-second");
    const std::string second = folder + "S1_231115_221320.kzt";
    if (how == Opened::FileMenu) {
        ASSERT_TRUE(saveTrendOfLot(second, 1700003600, "LOT-B"));
        run.answers = {"OK " + second};   // the file chooser of File > Open
    }
    if (how == Opened::ConnectButton) {
        run.ports = testsupport::startSimOnFreePorts(sim, 2, 5);
        ASSERT_FALSE(run.ports.empty());
        run.profile += "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\n[Sensor2]\nCheck=i:1\nType=i:0\nRecipe=i:62\n";
        ASSERT_NO_FATAL_FAILURE(run.start("", {}));
        const plat::IniDocument shipped = plat::IniDocument::load(run.home + "CorvaneRGA.INI");
        for (int n : {1, 2})
            testsupport::giveSensorType(sim, n, shipped.getString("SensorType", "Type00"));
    } else {
        ASSERT_NO_FATAL_FAILURE(run.start("S1_231114_221320.kzt", [](const std::string& f) {
            return saveTrendOfLot(f, 1700000000, "LOT-A");
        }));
    }
    // Room for the normal size (there is no window manager to maximise
    // the main window).
    ASSERT_EQ(run.x.xdotool({"windowsize", "--sync", QString::fromStdString(run.main), "1270", "1000"}).code, 0);
    const QRect main = run.x.geometry(run.main);
    ASSERT_GE(main.width(), 1200);
    QImage shot = settledScreen(run.x);
    if (how == Opened::ConnectButton) {
        // Sensor 1, then sensor 2, each connected by a click on its button.
        const std::vector<QPoint> buttons = connectButtons(shot, main);
        ASSERT_EQ(buttons.size(), 32u) << "no connect buttons found";
        for (int n : {1, 2}) {
            const QPoint at = buttons[std::size_t(n - 1)];
            ASSERT_EQ(run.x.xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}).code,
                      0);
            ASSERT_EQ(run.x.xdotool({"click", "1"}).code, 0);
            ASSERT_TRUE(testsupport::waitFor(
                [&] {
                    const std::string name = run.x.windowName(run.main);
                    return name.find("Sensor " + std::to_string(n)) != std::string::npos;
                },
                120s))
                << "sensor " << n << "'s window did not come up: " << run.x.windowName(run.main);
            shot = settledScreen(run.x);
            ASSERT_FALSE(mdiBackgroundShows(shot, main)) << "sensor " << n << "'s window is not maximised";
        }
    } else {
        ASSERT_FALSE(mdiBackgroundShows(shot, main)) << "the new window is not maximised";
    }
    if (how == Opened::FileMenu) {
        ASSERT_TRUE(run.x.focus(run.main));
        ASSERT_TRUE(run.x.key("ctrl+o"));
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return run.x.windowName(run.main).find("S1_231115_221320") != std::string::npos; }, 30s))
            << "File > Open showed no second window: " << run.x.windowName(run.main);
        shot = settledScreen(run.x);
        ASSERT_FALSE(mdiBackgroundShows(shot, main)) << "the second window is not maximised";
    }

    shot = restoreTheMaximisedWindow(run, main);
    ASSERT_TRUE(mdiBackgroundShows(shot, main)) << "Restore left the window maximised";
    const QRect restored = activeWindow(shot, main);
    shot.save(QString::fromStdString(run.dir + "restored.png"));
    EXPECT_NEAR(restored.width(), 900, 2) << run.dir << "restored.png";
    EXPECT_NEAR(restored.height(), 600, 2) << run.dir << "restored.png";

    if (how == Opened::CommandLine) {
        ASSERT_TRUE(run.x.focus(run.main));
        ASSERT_TRUE(run.x.menu("alt+w", "c"));   // Cascade
        shot = settledScreen(run.x);
        const QSize cascaded = cornerWindowSize(shot, main);
        EXPECT_NEAR(cascaded.width(), 900, 2) << "after Window > Cascade";
        EXPECT_NEAR(cascaded.height(), 600, 2) << "after Window > Cascade";
    }
    run.stop();
}

INSTANTIATE_TEST_SUITE_P(ProgramOnXServer, ANewMaximisedWindow,
                         ::testing::Values(Opened::CommandLine, Opened::FileMenu, Opened::ConnectButton),
                         [](const ::testing::TestParamInfo<Opened>& i) { return std::string(openedName(i.param)); });

// Three Trend files with lots combined through "Open Data File(Combine)"
// (its dialog and file choosers answered by a script) while a file's window
// is maximised: the combined window is maximised, as a single open is, and
// shows its "Search" button (a push button beside the time-span list, of its
// size); clicked, it opens the search with the combined file's lots, whose
// OK marks the first lot. Its Restore gives it its normal size of 900 x 600.
TEST(ProgramOnXServer, ACombinedTrendWindowIsMaximisedAndItsSearchButtonWorks) {
    XProgram run;
    run.answers = {"OK click=1029,1029,1029"};
    const std::string folder = testenv::makeTempDir("xvfb-combine");
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder + "S1_23111" + std::to_string(4 + i) + "_221320.kzt");
        ASSERT_TRUE(saveTrendOfLot(files.back(), 1700000000 + i * 3600, ("LOT-" + std::to_string(i + 1)).c_str()));
        run.answers.push_back("OK " + files.back());
    }
    run.answers.push_back("OK");   // the search dialog: the first lot
    ASSERT_NO_FATAL_FAILURE(run.start("S1_231110_080000.kzt", [](const std::string& f) {
        return saveTrendOfLot(f, 1699600000, "LOT-0");
    }));
    ASSERT_EQ(run.x.xdotool({"windowsize", "--sync", QString::fromStdString(run.main), "1270", "1000"}).code, 0);
    const QRect main = run.x.geometry(run.main);
    ASSERT_FALSE(mdiBackgroundShows(settledScreen(run.x), main)) << "the first file's window is not maximised";
    ASSERT_TRUE(run.x.focus(run.main));
    ASSERT_TRUE(run.x.menu("alt+f", "Down"));
    ASSERT_TRUE(run.x.key("Return"));   // Open Data File(Combine)
    const std::string boxes = run.dir + "box.log";
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return testsupport::readAll(boxes).find("Setting File Combine\t398\tOK") != std::string::npos; }, 30s))
        << testsupport::readAll(boxes);
    // The files are read and merged after the dialog's OK: the combined
    // window is there once its Search button shows, to the left of the
    // time-span list on its row (each a control of the same size).
    QImage shot;
    QRect search;
    std::size_t controlsSeen = 0;
    const bool drawn = testsupport::waitFor(
        [&] {
            shot = settledScreen(run.x);
            const std::vector<QRect> controls = framedControls(shot.copy(main), {70, 20});
            controlsSeen = controls.size();
            search = {};
            for (const QRect& a : controls)
                for (const QRect& b : controls)
                    if (a.top() == b.top() && b.left() - a.right() > 5 && b.left() - a.right() < 15)
                        search = a;
            return search.isValid() && !mdiBackgroundShows(shot, main);
        },
        60s);
    shot.save(QString::fromStdString(run.dir + "combined.png"));
    ASSERT_TRUE(search.isValid()) << "no Search button beside the time-span list (" << controlsSeen
                                  << " controls of its size)";
    EXPECT_TRUE(drawn) << "the combined window is not maximised";
    EXPECT_FALSE(mdiBackgroundShows(shot, main)) << "the combined window is not maximised";
    const int before = testsupport::countLinesStartingWith(testsupport::readAll(boxes), "");
    const QPoint at = main.topLeft() + search.center();
    ASSERT_EQ(run.x.xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}).code, 0);
    ASSERT_EQ(run.x.xdotool({"click", "1"}).code, 0);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return testsupport::countLinesStartingWith(testsupport::readAll(boxes), "") > before; }, 10s))
        << "the Search button opened nothing";
    const std::string log = testsupport::readAll(boxes);
    // The search dialog (its template's caption is "Dialog").
    EXPECT_NE(log.find("\t" + std::to_string(view::IDD_SEARCH_SET) + "\tOK"), std::string::npos) << log;
    const QImage marked = settledScreen(run.x);
    EXPECT_NE(marked, shot) << "the search's OK changed nothing on the screen";

    const QImage restored = restoreTheMaximisedWindow(run, main);
    ASSERT_TRUE(mdiBackgroundShows(restored, main)) << "Restore left the combined window maximised";
    restored.save(QString::fromStdString(run.dir + "restored.png"));
    const QRect normal = activeWindow(restored, main);
    EXPECT_NEAR(normal.width(), 900, 2) << run.dir << "restored.png";
    EXPECT_NEAR(normal.height(), 600, 2) << run.dir << "restored.png";
    run.stop();
}

// "Only TrendGraph Set" opens "Setting Layout"; sensor 1's label, dragged
// with the mouse onto sensor 2's cell, swaps the two, and OK writes the
// layout file.
TEST(ProgramOnXServer, SettingLayoutLabelDraggedWithTheMouse) {
    XProgram run;
    ASSERT_NO_FATAL_FAILURE(run.start("", {}, [](const std::string& home) {
        std::ofstream ini(home + "Graph_Layout.INI");
        ini << "[MATRIX]\r\nX=2\r\nY=1\r\n[SENSOR1]\r\nDispEnable=1\r\nX=2\r\nY=1\r\n"
               "[SENSOR2]\r\nDispEnable=1\r\nX=1\r\nY=1\r\n";
        for (int n = 3; n <= 32; ++n)
            ini << "[SENSOR" << n << "]\r\nDispEnable=0\r\n";
    }));
    XvfbSession& x = run.x;
    ASSERT_TRUE(x.focus(run.main));
    ASSERT_TRUE(x.menu("alt+v", "h"));
    const std::string dlg = x.waitForWindow("^Setting Layout$", 10s);
    ASSERT_FALSE(dlg.empty()) << "the View menu showed no Setting Layout";
    ASSERT_TRUE(x.expose(dlg));
    std::this_thread::sleep_for(500ms);
    const QRect r = x.geometry(dlg);
    ASSERT_TRUE(r.isValid());
    // The preview lies at 266, 8 (244 x 160) of the 520 x 330 dialog units.
    const double ux = r.width() / 520.0, uy = r.height() / 330.0;
    const int left = r.x() + int(266 * ux), top = r.y() + int(8 * uy);
    const int cell = int(244 * ux) / 2, middle = top + int(80 * uy);
    const int fromX = left + cell + cell / 2, toX = left + cell / 2;
    auto mouse = [&](const QStringList& a) { return x.xdotool(a).code == 0; };
    ASSERT_TRUE(mouse({"mousemove", "--sync", QString::number(fromX), QString::number(middle)}));
    ASSERT_TRUE(mouse({"mousedown", "1"}));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(mouse({"mousemove", "--sync", QString::number(fromX + (toX - fromX) * step / 4),
                           QString::number(middle)}));
    ASSERT_TRUE(mouse({"mouseup", "1"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x.focus(dlg));
    ASSERT_TRUE(x.key("Return"));   // OK
    const std::string confirm = x.waitForWindow("^Confirm$", 10s);
    ASSERT_FALSE(confirm.empty()) << "OK asked nothing";
    ASSERT_TRUE(x.focus(confirm));
    ASSERT_TRUE(x.key("Escape"));   // No: the layout only
    EXPECT_TRUE(x.waitForWindowGone("^Confirm$", 5s));
    const plat::IniDocument ini = plat::IniDocument::load(run.home + "Graph_Layout.INI");
    EXPECT_EQ(ini.getString("SENSOR1", "X"), "1");
    EXPECT_EQ(ini.getString("SENSOR2", "X"), "2");
    run.stop();
}

// Sensor 1 of the shipped defaults connected to its simulated unit, the
// program on the X server with its boxes waiting for the keyboard: Sensor >
// Sensor Unit Maintenance, then Enter and Escape typed into the maintenance
// window's four message windows, each outcome against the table.
TEST(ProgramOnXServer, UnitMaintenanceMessageWindowKeys) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("xvfb-maint");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\n";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1,
                                plat::IniDocument::load(home + "CorvaneRGA.INI").getString("SensorType", "Type00"));
    // The unit ends an adjustment at its second status read.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 2; });
    // Started as with Ctrl held (sensor 1 connects at once); the windows
    // wait for the keyboard.
    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.remove("CORVANE_UNATTENDED");
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env)));
    auto sent = [&](const std::string& c) {
        const auto all = sim.commands(1);
        return long(std::count(all.begin(), all.end(), c));
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return sent("CM2") > 0; }, 120s)) << "sensor 1 never connected";
    const std::string main = x.waitForWindow("^CorvaneRGA", 30s);
    ASSERT_FALSE(main.empty());
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(x.focus(main));
    ASSERT_TRUE(x.menu("alt+s", "u"));
    const std::string maint = x.waitForWindow("^Sensor Unit Maintenance Sensor 1$", 10s);
    ASSERT_FALSE(maint.empty()) << "the Sensor menu opened no maintenance window";
    // A button of the maintenance window (330 x 230 dialog units) clicked
    // at its middle.
    auto click = [&](int ux, int uy) {
        const QRect r = x.geometry(maint);
        ASSERT_TRUE(r.isValid());
        const int px = r.x() + int(ux * r.width() / 330.0), py = r.y() + int(uy * r.height() / 230.0);
        // (A move with --sync to where the pointer already is would wait for ever.)
        ASSERT_EQ(x.xdotool({"mousemove", QString::number(px), QString::number(py), "click", "1"}).code, 0);
    };
    const auto adjustFc = [&] { click(45, 27); };
    const auto initTable = [&] { click(205, 27); };
    // The windows of one operation share their title: each is told from the
    // one before it by its id.
    auto next = [&](const std::string& title, const std::string& before, std::chrono::seconds limit) {
        std::string found;
        testsupport::waitFor(
            [&] {
                for (const std::string& w : x.windows(title))
                    if (w != before) found = w;
                return !found.empty();
            },
            limit);
        return found;
    };
    // Types `key` into `w` (named `title`); "open" when it is still shown a
    // moment later.
    auto type = [&](const std::string& w, const std::string& title, const std::string& key) -> std::string {
        if (!x.focus(w)) return "no focus";
        if (!x.key(key)) return "no key";
        std::this_thread::sleep_for(1500ms);
        const auto open = x.windows(title);
        return std::find(open.begin(), open.end(), w) != open.end() ? "open" : "closed";
    };
    using Row = std::pair<std::string, std::string>;  // window, key
    std::map<Row, std::string> seen;
    const std::string fcTitle = "^Adjust FC offset Sensor 1$", tableTitle = "^Initialize table of Mass No. Calibration Sensor 1$";

    // The confirmation: Escape refuses (nothing is sent), Enter confirms.
    const long collectors = sent("SF");
    ASSERT_NO_FATAL_FAILURE(adjustFc());
    std::string w = next(fcTitle, "", 10s);
    ASSERT_FALSE(w.empty()) << "Adjust FC offset asked nothing";
    seen[{"confirmation", "Escape"}] = type(w, fcTitle, "Escape");
    EXPECT_EQ(sent("SF"), collectors);
    ASSERT_NO_FATAL_FAILURE(adjustFc());
    w = next(fcTitle, "", 10s);
    ASSERT_FALSE(w.empty());
    seen[{"confirmation", "Return"}] = type(w, fcTitle, "Return");
    // The progress: Enter leaves the adjustment running to its result.
    std::string progress = next(fcTitle, w, 10s);
    ASSERT_FALSE(progress.empty()) << "no progress window";
    seen[{"progress", "Return"}] = type(progress, fcTitle, "Return");
    EXPECT_EQ(sent("GC0"), 0) << "Enter stopped the adjustment";
    std::string result = next(fcTitle, progress, 30s);
    ASSERT_FALSE(result.empty()) << "the adjustment showed no result";
    seen[{"result", "Escape"}] = type(result, fcTitle, "Escape");
    seen[{"result", "Return"}] = type(result, fcTitle, "Return");
    // Escape in the progress window stops the adjustment.
    const long stops = sent("GC0");
    ASSERT_NO_FATAL_FAILURE(adjustFc());
    w = next(fcTitle, "", 10s);
    ASSERT_FALSE(w.empty());
    type(w, fcTitle, "Return");
    progress = next(fcTitle, w, 10s);
    ASSERT_FALSE(progress.empty());
    seen[{"progress", "Escape"}] = type(progress, fcTitle, "Escape");
    EXPECT_EQ(sent("GC0"), stops + 1);

    // The mass-table reset: confirmed twice, its progress takes no key.
    ASSERT_NO_FATAL_FAILURE(initTable());
    w = next(tableTitle, "", 10s);
    ASSERT_FALSE(w.empty());
    type(w, tableTitle, "Return");
    const std::string again = next(tableTitle, w, 10s);
    ASSERT_FALSE(again.empty());
    type(again, tableTitle, "Return");
    progress = next(tableTitle, again, 10s);
    ASSERT_FALSE(progress.empty()) << "no progress window of the reset";
    seen[{"reset progress", "Return"}] = type(progress, tableTitle, "Return");
    seen[{"reset progress", "Escape"}] = type(progress, tableTitle, "Escape");
    result = next(tableTitle, progress, 30s);
    ASSERT_FALSE(result.empty());
    type(result, tableTitle, "Return");

    const std::map<Row, std::string> expected = {
        {{"confirmation", "Return"}, "closed"}, {{"confirmation", "Escape"}, "closed"},
        {{"progress", "Return"}, "open"},       {{"progress", "Escape"}, "closed"},
        {{"result", "Return"}, "closed"},       {{"result", "Escape"}, "open"},
        {{"reset progress", "Return"}, "open"}, {{"reset progress", "Escape"}, "open"}};
    for (const auto& [row, outcome] : expected)
        EXPECT_EQ(seen[row], outcome) << row.first << " " << row.second;

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    sim.stop();
}

// A UDP port of this machine held by another socket, as another program
// would hold a sensor's reply port.
struct HeldPort {
    int fd = -1;
    explicit HeldPort(int port) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldPort() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The program started on a virtual X server from the shipped folder as if
// Ctrl were held, sensor 1 marked for connection at start, its boxes
// waiting for the keyboard. `holdReplyPort`: another socket holds sensor
// 1's reply port. No simulated unit answers.
struct CtrlStart {
    XvfbSession x;
    QProcess p;
    std::string dir;
    std::unique_ptr<HeldPort> held;

    void start(const QStringList& args, bool holdReplyPort) {
        std::string why;
        ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
        dir = testenv::makeTempDir("xvfb-start");
        const std::string home = dir + "home/", runtime = dir + "rt/";
        testsupport::makeProgramHome(home, runtime);
        std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\n";
        const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
        if (holdReplyPort) {
            held = std::make_unique<HeldPort>(reply);
            ASSERT_GE(held->fd, 0) << "port " << reply << " could not be held";
        }
        QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime,
                                                                  std::to_string(listen) + "," + std::to_string(reply));
        env.remove("CORVANE_UNATTENDED");
        ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env), args));
    }
    // The program's windows (all carry its name) and where they lie.
    std::vector<std::pair<std::string, QRect>> windows() const {
        std::vector<std::pair<std::string, QRect>> out;
        for (const std::string& w : x.windows("^CorvaneRGA$"))
            out.push_back({w, x.geometry(w)});
        return out;
    }
    static bool isSplash(const QRect& r) { return r.size() == QSize(524, 300); }
    // A window smaller than the splash: a box or a message window.
    static bool isSmall(const QRect& r) { return r.isValid() && r.width() < 400 && r.height() < 250; }
    // The first small window of the program within `limit`; empty when none came.
    std::string firstSmallWindow(std::chrono::seconds limit) const {
        std::string found;
        testsupport::waitFor(
            [&] {
                for (const auto& [w, r] : windows())
                    if (isSmall(r)) found = w;
                return !found.empty();
            },
            limit);
        return found;
    }
    bool shown(const std::string& window) const {
        for (const auto& [w, r] : windows())
            if (w == window) return true;
        return false;
    }
    // Ends the program with SIGTERM; true when it ended normally with 0 within `limit`.
    bool terminate(std::chrono::milliseconds limit) {
        p.terminate();
        const bool ended = p.waitForFinished(int(limit.count()));
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    std::string boxLog() const { return testsupport::readAll(dir + "box.log"); }
};

// With the splash on, the reply port's bind failure is reported in a box
// during the start. The box stays open well past the splash's two seconds:
// the splash goes, the box and the program stay, and after OK typed on the
// keyboard the start goes on to the connect's own failure.
TEST(ProgramOnXServer, BoxShownUnderTheSplashOutlivesTheSplash) {
    CtrlStart run;
    ASSERT_NO_FATAL_FAILURE(run.start({}, /*holdReplyPort=*/true));
    const std::string box = run.firstSmallWindow(120s);
    ASSERT_FALSE(box.empty()) << "no box for the held reply port";
    std::this_thread::sleep_for(5s);
    ASSERT_EQ(run.p.state(), QProcess::Running) << "the program ended with the box open (exit status "
                                                << run.p.exitCode() << ")";
    EXPECT_TRUE(run.shown(box)) << "the box went with the splash";
    for (const auto& [w, r] : run.windows())
        EXPECT_FALSE(CtrlStart::isSplash(r)) << "the splash is still up after 5 s";

    ASSERT_TRUE(run.x.focus(box));
    ASSERT_TRUE(run.x.key("Return"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !run.shown(box); }, 10s)) << "OK left the box open";
    EXPECT_NE(run.boxLog().find("CorvaneRGA\trecv bind failure!\tOK"), std::string::npos) << run.boxLog();
    // The connect goes on without its reply port: the handshake fails.
    const std::string failed = run.x.waitForWindow("^Connection error$", 120s);
    ASSERT_FALSE(failed.empty()) << "the start did not go on after OK";
    ASSERT_TRUE(run.x.focus(failed));
    ASSERT_TRUE(run.x.key("Return"));
    EXPECT_TRUE(run.x.waitForWindowGone("^Connection error$", 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(run.p.state(), QProcess::Running);
    EXPECT_TRUE(run.terminate(30s));
}

// A termination signal while a start-up box waits (the reply port's bind
// failure, no splash) ends the program; the connect that follows shows no
// box of its own any more.
TEST(ProgramOnXServer, SigtermWhileAStartUpBoxWaitsEndsTheProgram) {
    CtrlStart run;
    ASSERT_NO_FATAL_FAILURE(run.start({"-nologo"}, /*holdReplyPort=*/true));
    const std::string box = run.firstSmallWindow(120s);
    ASSERT_FALSE(box.empty()) << "no box for the held reply port";
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(run.p.state(), QProcess::Running);
    EXPECT_TRUE(run.terminate(30s)) << "SIGTERM did not end the program with the box open\n" << run.boxLog();
}

// A termination signal while the connect waits for a unit that does not
// answer: the program ends, and the handshake's failure box is not left
// on the screen waiting for a person.
TEST(ProgramOnXServer, SigtermDuringTheConnectRetriesLeavesNoBox) {
    CtrlStart run;
    ASSERT_NO_FATAL_FAILURE(run.start({"-nologo"}, /*holdReplyPort=*/false));
    // The connect's message window shows while it waits for replies.
    const std::string connecting = run.firstSmallWindow(120s);
    ASSERT_FALSE(connecting.empty()) << "the connect showed no message window";
    ASSERT_EQ(run.x.windows("^Connection error$").size(), 0u) << "the connect ended before the signal";
    run.p.terminate();  // SIGTERM
    bool boxSeen = false;
    const bool ended = testsupport::waitFor(
        [&] {
            boxSeen = boxSeen || !run.x.windows("^Connection error$").empty();
            return run.p.state() == QProcess::NotRunning || run.p.waitForFinished(10);
        },
        30s);
    EXPECT_FALSE(boxSeen) << "the handshake's box came after the signal";
    if (!ended) {
        run.p.kill();
        run.p.waitForFinished(10000);
        FAIL() << "the program kept running after SIGTERM\n" << run.boxLog();
    }
    EXPECT_EQ(run.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.p.exitCode(), 0);
}

// A termination request while sensor 1 measures Scan: the unit stops, and
// the close asks whether to save. A person answers Yes on the keyboard; a
// further request while the Save dialog is open saves under the proposed
// name, and the close goes on to the disconnect.
TEST(ProgramOnXServer, TerminationWhileTheSaveDialogIsOpenSavesUnderItsProposal) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("xvfb-save-term");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    ASSERT_TRUE(testsupport::useFastScanRecipe60(home));
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\nStart=i:2\n";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 31);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1,
                                plat::IniDocument::load(home + "CorvaneRGA.INI").getString("SensorType", "Type00"));
    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.remove("CORVANE_UNATTENDED");
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env)));
    auto replies = [&] {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    };
    auto endProgram = [&] {
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(10000);
            return false;
        }
        return true;
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return replies() >= 4; }, 120s)) << "sensor 1 never measured";
    p.terminate();  // SIGTERM
    const std::string question = x.waitForWindow("^Confirmation$", 60s);
    if (question.empty())
        endProgram();
    ASSERT_FALSE(question.empty()) << "no save question\n" << testsupport::readAll(dir + "box.log");
    auto sent = sim.commands(1);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SP"), sent.end()) << "the unit measures while the question waits";
    ASSERT_TRUE(x.focus(question));
    ASSERT_TRUE(x.key("Return"));  // Yes, the default button
    const std::string save = x.waitForWindow("^Save  Sensor1$", 30s);
    if (save.empty())
        endProgram();
    ASSERT_FALSE(save.empty()) << "no Save dialog after Yes\n" << testsupport::readAll(dir + "box.log");
    std::this_thread::sleep_for(500ms);
    p.terminate();  // a further request while the Save dialog is open
    ASSERT_TRUE(endProgram()) << "the program ran on\n" << testsupport::readAll(dir + "box.log");
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    sent = sim.commands(1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "DC");
    // The records are in the proposed file, in the sensor's data folder.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(home + "S1"))
        if (e.path().extension() == ".kzs")
            files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u) << testsupport::readAll(dir + "box.log");
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(files.front())) << files.front();
    EXPECT_GE(back.RecordCount, 2);
}

// Sensor 1 connected to its simulated unit; Sensor > T.P. setpoint Setting...
// typed on the keyboard, 0.345 Pa entered and OK'd: the unit gets the new
// setpoint, and the profile on the disk holds it even though the program is
// killed (SIGKILL) right after, with no normal exit to write it.
TEST(ProgramOnXServer, TpSetpointOkReachesTheProfileBeforeAKill) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("xvfb-setpoint");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\n";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1,
                                plat::IniDocument::load(home + "CorvaneRGA.INI").getString("SensorType", "Type00"));
    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.remove("CORVANE_UNATTENDED");
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env)));
    auto sent = [&](const std::string& c) {
        const auto all = sim.commands(1);
        return long(std::count(all.begin(), all.end(), c));
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return sent("CM2") > 0; }, 120s)) << "sensor 1 never connected";
    const std::string main = x.waitForWindow("^CorvaneRGA", 30s);
    ASSERT_FALSE(main.empty());
    std::this_thread::sleep_for(1s);
    // The setpoint line of the profile file as the disk holds it.
    auto setpointLine = [&] {
        std::istringstream lines(testsupport::readAll(dir + "profile.ini"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("TPSetpoint", 0) == 0)
                return line;
        return std::string();
    };
    ASSERT_EQ(setpointLine().find("3.450000e-01"), std::string::npos);

    const std::string title = "^T.P. setpoint setting Sensor 1$";
    std::string dlg;
    for (int tries = 0; tries < 3 && dlg.empty(); ++tries) {
        ASSERT_TRUE(x.focus(main));
        ASSERT_TRUE(x.menu("alt+s", "p"));
        dlg = x.waitForWindow(title, 5s);
        if (dlg.empty())
            x.key("Escape");
    }
    ASSERT_FALSE(dlg.empty()) << "the Sensor menu opened no T.P. setpoint dialog";
    // "active" (on by default) has the focus; Tab selects the pressure.
    ASSERT_TRUE(x.focus(dlg));
    ASSERT_TRUE(x.key("Tab"));
    ASSERT_TRUE(x.key("ctrl+a"));
    ASSERT_EQ(x.xdotool({"type", "0.345"}).code, 0);
    ASSERT_TRUE(x.key("Return"));
    ASSERT_TRUE(x.waitForWindowGone(title, 10s)) << testsupport::readAll(dir + "box.log");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            for (const std::string& c : sim.commands(1))
                if (c.rfind("EP345", 0) == 0)
                    return true;
            return false;
        },
        10s))
        << "the unit got no new setpoint";
    // The profile is written right after the command goes out, inside the
    // same OK: wait for the file rather than racing that write, while the
    // program runs on (a write left for the exit never shows up here).
    testsupport::waitFor([&] { return setpointLine().find("3.450000e-01") != std::string::npos; }, 10s);

    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    sim.stop();
    EXPECT_NE(setpointLine().find("3.450000e-01"), std::string::npos) << setpointLine();
}

// A damaged dump is refused with a reason instead of being read past its end.
TEST(XwdDump, ShortOrForeignDumpsAreRefused) {
    std::string why;
    EXPECT_TRUE(XvfbSession::fromXwd(QByteArray(40, '\0'), &why).isNull());
    EXPECT_NE(why.find("short header"), std::string::npos);
    QByteArray header(100, '\0');
    header[3] = 100;  // header size
    header[11] = 2;   // ZPixmap
    header[19] = 8;   // width 8
    header[23] = 8;   // height 8
    header[47] = 32;  // 32 bits per pixel
    header[51] = 32;  // 32 bytes per line
    EXPECT_TRUE(XvfbSession::fromXwd(header, &why).isNull());
    EXPECT_NE(why.find("short pixels"), std::string::npos);
    header.append(QByteArray(8 * 32, '\x7f'));
    header[57] = header[62] = header[67] = char(0xff);  // red, green and blue masks
    const QImage img = XvfbSession::fromXwd(header, &why);
    ASSERT_FALSE(img.isNull()) << why;
    EXPECT_EQ(img.size(), QSize(8, 8));
    EXPECT_EQ(XvfbSession::distinctColours(img), 1);
}

}  // namespace
