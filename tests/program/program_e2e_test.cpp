// End-to-end runs of the real CorvaneRGA program, offscreen, with a temporary
// program folder, profile and runtime folder, answering its boxes and dialogs
// from a script and reading what it showed from the box log.
#include <cstring>
#include <cerrno>
#include <gtest/gtest.h>

#include <QProcess>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QProcessEnvironment>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/datagen/datagen.h"
#include "document/varnix_doc.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "platform/core/ini_file.h"
#include "platform/core/password_hash.h"
#include "platform/core/registry_profile.h"
#include "tests/support/free_ports.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << data;
}

std::string programPath() {
    const char* b = std::getenv("CORVANE_BUILD_DIR");  // overrides the folder built into the test
    return std::string(b && *b ? b : CORVANE_BINARY_DIR) + "/bin/CorvaneRGA";
}

std::string defaultsDir() { return std::string(CORVANE_SOURCE_DIR) + "/resources/defaults"; }

// How long a program's answer to a close request, and then its end, are
// waited for: a net for a program that hangs, far beyond what a busy
// machine takes.
constexpr int kProgramEndMs = 120000;

// One program folder with its own profile, runtime folder, script and log.
struct ProgramRun {
    std::string dir, home, profile, runtime, answers, boxLog;
    std::string plcImage;  // the PLC image a link of this run makes

    ProgramRun() {
        dir = testenv::makeTempDir("e2e");
        home = dir + "home/";
        profile = dir + "profile.ini";
        runtime = dir + "rt/";
        answers = dir + "answers.txt";
        boxLog = dir + "box.log";
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        for (const auto& e : fs::directory_iterator(defaultsDir()))
            fs::copy(e.path(), home + e.path().filename().string(), fs::copy_options::recursive);
        writeFile(answers, "");
        // The channels of the program are found through the runtime folder.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        plcImage = plcimage::DefaultImageName();
    }

    // A run whose PLC link started leaves the image of its runtime folder
    // behind (6 MB of shared memory): the run removes it.
    ~ProgramRun() { plcimage::Image::Remove(plcImage, nullptr); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::string ini() const { return home + "CorvaneRGA.INI"; }
    std::string rcp() const { return home + "CorvaneRGA.RCP"; }

    void answer(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines)
            s += l + "\n";
        writeFile(answers, s);
    }

    bool ctrlHeld = false;
    bool unattended = true;  // false: dialogs wait for a person
    std::string sensorPorts;  // CORVANE_SENSOR_PORTS ("listen,reply"); empty: not set
    std::string exe = programPath();
    bool captureErrors = false;  // keep the error stream (errors()) instead of forwarding it

    // A command the program is started through (it execs the program, which
    // comes after its own arguments); empty: the program itself.
    QStringList wrapper;
    // The working folder of the next start; empty: the test's own.
    std::string workDir;

    std::unique_ptr<QProcess> start(const QStringList& args = {"-nologo"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_HOME", QString::fromStdString(home));
        env.insert("CORVANE_PROFILE", QString::fromStdString(profile));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.remove("CORVANE_UNATTENDED");
        if (unattended)
            env.insert("CORVANE_UNATTENDED", QString::fromStdString(answers));
        env.insert("CORVANE_BOX_LOG", QString::fromStdString(boxLog));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("CORVANE_CTRL_HELD");
        if (ctrlHeld)
            env.insert("CORVANE_CTRL_HELD", "1");
        env.remove("CORVANE_SENSOR_PORTS");
        if (!sensorPorts.empty())
            env.insert("CORVANE_SENSOR_PORTS", QString::fromStdString(sensorPorts));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        if (!workDir.empty())
            p->setWorkingDirectory(QString::fromStdString(workDir));
        testsupport::startThrough(*p, wrapper, QString::fromStdString(exe), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Runs to the end (a start that ends by itself); the exit code.
    int runToEnd(const QStringList& args) {
        auto p = start(args);
        EXPECT_TRUE(p->waitForFinished(60000));
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

    // Waits for the running program's channel, then asks it to close and
    // waits for its end. The program answers the request from its window
    // thread, which a busy machine may keep from it for seconds: the answer
    // is waited for as long as the end.
    int closeWhenUp(QProcess& p) {
        EXPECT_TRUE(waitPresent(p));
        EXPECT_TRUE(ipc::requestClose("CorvaneRGA", kProgramEndMs));
        EXPECT_TRUE(p.waitForFinished(kProgramEndMs));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Until the program `p` answers on its channel, or has ended (false): a
    // sanitizer build started beside other tests on a busy machine can take
    // far longer than its usual second or two. CTest's limit of the test
    // ends a program that neither answers nor ends.
    bool waitPresent(QProcess& p) {
        while (!ipc::isPresent("CorvaneRGA", 500)) {
            if (p.state() == QProcess::NotRunning || p.waitForFinished(50))
                return ipc::isPresent("CorvaneRGA", 500);
        }
        return true;
    }

    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(boxLog));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
};

void setIni(const std::string& path, const std::string& section, const std::string& key, const std::string& value) {
    plat::IniDocument ini = plat::IniDocument::load(path);
    ini.setString(section, key, value);
    ASSERT_TRUE(ini.save(path));
}

// A stand-in program: a script that leaves "<its path>.started" behind.
void writeStandIn(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, "#!/bin/sh\ntouch \"$0.started\"\n");
    fs::permissions(path, fs::perms::owner_all);
}

bool waitForFile(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Windows of companion programs, found by title: records the requests.
struct StandInChannel {
    ipc::LocalEndpoint ep;
    std::atomic<bool> stop{false};
    std::atomic<int> closes{0};
    std::thread t;
    explicit StandInChannel(const std::string& title) {
        EXPECT_TRUE(ep.listen(title));
        t = std::thread([this] {
            while (!stop)
                serveWithin(20);
        });
    }
    ~StandInChannel() { finish(); }
    // Serves a request that comes within `ms`; false when none came.
    bool serveWithin(int ms) {
        pollfd p{ep.fd(), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        ep.serveOne([this](ipc::Request r, const std::string&) {
            if (r == ipc::Request::Close)
                ++closes;
            return 1u;
        });
        return true;
    }
    // Once the program that asks has ended: every request it made waits
    // in the queue or was served, so serving the queue counts them all.
    void finish() {
        if (t.joinable()) {
            stop = true;
            t.join();
        }
        while (serveWithin(0)) {
        }
    }
};

bool hasLine(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

std::string removeSection(const std::string& text, const std::string& section) {
    std::istringstream in(text);
    std::string out, line;
    bool skip = false;
    while (std::getline(in, line)) {
        std::string t = line;
        if (!t.empty() && t.back() == '\r')
            t.pop_back();
        if (!t.empty() && t.front() == '[')
            skip = t == "[" + section + "]";
        if (!skip)
            out += line + "\n";
    }
    return out;
}

const char* const kIniBox =
    "INI file malfunction\tBecause CorvaneRGA.INI is incorrect, CorvaneRGA cannot be started up.\tOK";
const char* const kRcpBox =
    "Recipe file error\tBecause CorvaneRGA.RCP is not found, CorvaneRGA cannot be started up.\tOK";
const std::string kCountQuestion =
    "Recipe file error\tBecause CorvaneRGA.INI or CorvaneRGA.RCP is incorrect,\\n CorvaneRGA is not good at "
    "startup.Continue the StartUp?";

}  // namespace

TEST(ProgramEndToEnd, NormalStartShowsSensorSettingAndExitWritesBackSettings) {
    ProgramRun r;
    r.answer({"CANCEL"});
    std::string iniBefore = readFile(r.ini());
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    EXPECT_TRUE(hasLine(r.boxes(), "Sensor Setting\t130\tCANCEL"));

    // The INI keys that change at run time were written back; every other
    // key is as it was.
    plat::IniDocument before = plat::IniDocument::parse(iniBefore);
    plat::IniDocument after = plat::IniDocument::load(r.ini());
    EXPECT_TRUE(after.hasKey("UNIT", "PressUnit"));
    EXPECT_TRUE(after.hasKey("QMASSLOG", "QLogFlag"));
    EXPECT_TRUE(after.hasKey("QMASSLOG", "QLogDirSize"));
    for (int n = 1; n <= 32; ++n) {
        EXPECT_TRUE(after.hasKey("IPADDRESS", "sSensor" + std::to_string(n)));
        EXPECT_TRUE(after.hasKey("IPADDRESS", "IpTypeSensor" + std::to_string(n)));
    }
    EXPECT_EQ(after.hasKey("REMOTECOM", "HLogDirSize"), before.hasKey("REMOTECOM", "HLogDirSize"));
    for (const std::string& section : before.sectionNames()) {
        if (section == "UNIT" || section == "QMASSLOG" || section == "IPADDRESS")
            continue;
        for (const std::string& key : before.keys(section))
            EXPECT_EQ(after.getString(section, key), before.getString(section, key)) << section << "/" << key;
    }
    // The main frame wrote the profile, and the log folders exist.
    std::string profile = readFile(r.profile);
    EXPECT_NE(profile.find("[General]"), std::string::npos);
    EXPECT_NE(profile.find("Zoomed="), std::string::npos);
    EXPECT_NE(profile.find("[Color]"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(r.home + "COMMLOG/S1"));
    EXPECT_TRUE(fs::is_directory(r.home + "COMMLOG/S32"));
}

TEST(ProgramEndToEnd, TerminateSignalShutsDownInOrder) {
    ProgramRun r;
    r.answer({"CANCEL"});
    auto p = r.start();
    ASSERT_TRUE(r.waitPresent(*p));
    p->terminate();  // SIGTERM
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_NE(readFile(r.profile).find("[General]"), std::string::npos);
}

TEST(ProgramEndToEnd, TerminateSignalCancelsTheStartUpDialogAndShutsDown) {
    ProgramRun r;
    r.unattended = false;  // the Sensor Setting dialog stays open at start
    auto p = r.start();
    ASSERT_TRUE(r.waitPresent(*p));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(p->state(), QProcess::Running);
    p->terminate();  // SIGTERM
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_NE(readFile(r.profile).find("[General]"), std::string::npos);
}

TEST(ProgramEndToEnd, MissingSensorTypesStopsTheStartAndWritesNothing) {
    ProgramRun r;
    writeFile(r.ini(), removeSection(readFile(r.ini()), "SensorType"));
    std::string iniBefore = readFile(r.ini());
    EXPECT_NE(r.runToEnd({"-nologo"}), 0);
    auto boxes = r.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kIniBox);
    EXPECT_EQ(readFile(r.ini()), iniBefore);
    EXPECT_EQ(readFile(r.profile).find("[General]"), std::string::npos);
}

TEST(ProgramEndToEnd, MissingRecipeFileStopsTheStart) {
    ProgramRun r;
    fs::remove(r.rcp());
    std::string iniBefore = readFile(r.ini());
    EXPECT_NE(r.runToEnd({"-nologo"}), 0);
    auto boxes = r.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kRcpBox);
    EXPECT_EQ(readFile(r.ini()), iniBefore);
}

TEST(ProgramEndToEnd, WrongRecipeCountAnsweredNoEndsTheStart) {
    ProgramRun r;
    std::string rcp = readFile(r.rcp());
    writeFile(r.rcp(), rcp.substr(0, rcp.size() - 44860));  // one record short
    r.answer({"NO"});
    EXPECT_NE(r.runToEnd({"-nologo"}), 0);
    auto boxes = r.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kCountQuestion + "\tNO");
}

TEST(ProgramEndToEnd, WrongRecipeCountAnsweredYesGoesOn) {
    ProgramRun r;
    std::string rcp = readFile(r.rcp());
    writeFile(r.rcp(), rcp.substr(0, rcp.size() - 44860));
    r.answer({"YES", "CANCEL"});
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    auto boxes = r.boxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], kCountQuestion + "\tYES");
    EXPECT_EQ(boxes[1], "Sensor Setting\t130\tCANCEL");
}

// A Trend file of sensor 3, written by the document code.
void writeDataFile(const std::string& path) {
    CVarnixMVXDoc d;
    d.SensorNumber = 3;
    d.MeasurementMode = 2;
    d.Recipe().setU8(doc::rcp::Mode, 2);
    d.TrendValueCount = 3;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(d.AllocateRecord(k, 3));
        d.Record(k)->TimeStamp = 1704164645 + k;
    }
    d.RecordCount = 4;
    ASSERT_TRUE(d.OnSaveDocument(path));
}

TEST(ProgramEndToEnd, SecondStartHandsTheFileOverAndEnds) {
    ProgramRun r;
    // No start-up dialog, so the hand-over is not ignored.
    writeFile(r.profile, "[General]\nStartUpDialog=i:0\n");
    auto first = r.start();
    ASSERT_TRUE(r.waitPresent(*first));
    // The running program puts a file at the head of the recent files once
    // its window stands (and writes the list out at once); a hand-over
    // returns once the running program has handled it, so the boxes and
    // the list of each are there when the second start has ended.
    auto recentFiles = [&r] { return plat::RegistryProfile(r.profile).recentFiles(5); };
    const std::string good = r.dir + "S3_240102_030405.kzt";
    writeDataFile(good);
    const std::string bad = r.dir + "run1.kzs";
    writeFile(bad, "not a data file");
    // A second start from another folder names its file relative to it.
    const std::string elsewhere = r.dir + "elsewhere/";
    fs::create_directories(elsewhere);
    const std::string relative = elsewhere + "S3_240102_040506.kzt";
    writeDataFile(relative);
    struct Case {
        std::string folder, name, full;
        bool opens;
    };
    for (const Case& c : {Case{"", good, good, true}, Case{"", bad, bad, false},
                          Case{elsewhere, "S3_240102_040506.kzt", relative, true}}) {
        r.workDir = c.folder;
        auto second = r.start({"-nologo", QString::fromStdString(c.name)});
        ASSERT_TRUE(second->waitForFinished(60000));
        EXPECT_EQ(second->exitCode(), 0) << c.name;
        const auto recent = recentFiles();
        if (c.opens) {
            ASSERT_FALSE(recent.empty()) << c.name;
            EXPECT_EQ(recent.front(), c.full) << c.name;
        } else {
            EXPECT_EQ(std::find(recent.begin(), recent.end(), c.full), recent.end()) << c.name;
        }
    }
    r.workDir.clear();
    // The valid files opened without a word; the other was refused by the reader.
    const auto boxes = r.boxes();
    for (const auto& l : boxes) {
        EXPECT_EQ(l.find(good), std::string::npos) << l;
        EXPECT_EQ(l.find("S3_240102_040506"), std::string::npos) << l;
    }
    EXPECT_TRUE(hasLine(boxes, "File type error\t" + bad + " is not a data file of Ostrel MVX.\tOK"));
    EXPECT_EQ(r.closeWhenUp(*first), 0);
    EXPECT_EQ(recentFiles(), (std::vector<std::string>{relative, good}));
}

TEST(ProgramEndToEnd, DataFileOnTheCommandLine) {
    ProgramRun r;
    writeFile(r.profile, "[General]\nStartUpDialog=i:0\n");
    const std::string good = r.dir + "S3_240102_030405.kzt";
    writeDataFile(good);
    auto p = r.start({"-nologo", QString::fromStdString(good)});
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    EXPECT_TRUE(r.boxes().empty());

    const std::string bad = r.dir + "bad.kzt";
    writeFile(bad, "garbage");
    EXPECT_EQ(r.runToEnd({"-nologo", QString::fromStdString(bad)}), 1);
    EXPECT_TRUE(hasLine(r.boxes(), "File type error\t" + bad + " is not a data file of Ostrel MVX.\tOK"));
}

// Generated Trend (300,000 records) and Scan files open from the command line
// into their graphs; the program still ends on SIGTERM.
TEST(ProgramEndToEnd, GeneratedFilesOpenIntoTheirGraphs) {
    ProgramRun r;
    writeFile(r.profile, "[General]\nStartUpDialog=i:0\n");
    const std::string trend = r.dir + "S1_231114_221320.kzt", scan = r.dir + "S1_231114_221320.kzs";
    ASSERT_TRUE(datagen::Save(*datagen::MakeTrendDocument(300000), trend));
    ASSERT_TRUE(datagen::Save(*datagen::MakeScanDocument(20), scan));
    for (const std::string& file : {trend, scan}) {
        auto p = r.start({"-nologo", QString::fromStdString(file)});
        ASSERT_TRUE(r.waitPresent(*p));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(p->state(), QProcess::Running) << file;
        p->terminate();  // SIGTERM
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_TRUE(r.boxes().empty()) << file;
    }
}

// The small programs register their titles and close when asked, as the
// main program's shut-down asks them to.
TEST(ProgramEndToEnd, CompanionProgramsAnswerPresenceAndClose) {
    ProgramRun r;
    for (const auto& [program, title] : {std::pair<std::string, std::string>{"Nerovex", "Nerovex"},
                                         std::pair<std::string, std::string>{"Bitwatch", "BitMonitor"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(r.runtime));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Their settings and logs belong in the test's program folder, not
        // beside the built executables.
        env.insert("CORVANE_HOME", QString::fromStdString(r.home));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const std::string dir = programPath().substr(0, programPath().rfind('/') + 1);
        // The bit monitor shows the image the main program made (removed
        // with the run); it makes none of its own.
        if (program == "Bitwatch") {
            std::string error;
            ASSERT_TRUE(plcimage::Image::Open(r.plcImage, plcimage::Image::Mode::OpenOrCreate, &error)) << error;
        }
        p.start(QString::fromStdString(dir + program), {});
        ASSERT_TRUE(p.waitForStarted(10000)) << program;
        bool present = false;
        for (int i = 0; i < 300 && !present; ++i) {
            present = ipc::isPresent(title, 500);
            if (!present)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(present) << title;
        EXPECT_TRUE(ipc::requestClose(title)) << title;
        EXPECT_TRUE(p.waitForFinished(30000)) << program;
        EXPECT_EQ(p.exitCode(), 0) << program;
        EXPECT_FALSE(ipc::isPresent(title, 200)) << title;
    }
}

TEST(ProgramEndToEnd, NoldStartsTheNoldModeAndNoldWithMoreIsAFileName) {
    {
        ProgramRun r;
        r.answer({"CANCEL"});
        auto p = r.start({"NOLD"});
        EXPECT_EQ(r.closeWhenUp(*p), 0);
        EXPECT_TRUE(hasLine(r.boxes(), "Sensor Setting\t130\tCANCEL"));
    }
    {
        ProgramRun r;
        EXPECT_NE(r.runToEnd({"NOLD", "x"}), 0);
        auto boxes = r.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // "NOLD" went to the data-file reader as a file name (in full, as
        // every file name given on the command line).
        const std::string full = (fs::current_path() / "NOLD").string();
        EXPECT_EQ(boxes[0].rfind("File reading error\tCannot open the file " + full + ".", 0), 0u) << boxes[0];
    }
}

TEST(ProgramEndToEnd, CtrlHeldConnectsInsteadOfShowingTheDialog) {
    ProgramRun r;
    r.ctrlHeld = true;
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    for (const auto& l : r.boxes())
        EXPECT_EQ(l.find("Sensor Setting"), std::string::npos) << l;
}

namespace {

bool sharedMemoryExists(const std::string& name) {
    struct stat st {};
    return ::stat(("/dev/shm" + name).c_str(), &st) == 0;
}

// Whether `done` comes to hold while the program `p` runs; false once it
// ended without it. No clock of its own: a sanitizer build beside other
// tests starts slowly, and CTest's limit of the test ends a program that
// neither does it nor ends.
bool whileRunning(QProcess& p, const std::function<bool()>& done) {
    while (!done()) {
        if (p.state() == QProcess::NotRunning || p.waitForFinished(50))
            return done();
    }
    return true;
}

}  // namespace

TEST(ProgramEndToEnd, CcLinkModeStartsCompanionsFromTheProgramFolderAndClosesThemAtExit) {
    std::string image;
    {
        ProgramRun r;
        image = r.plcImage;
        setIni(r.ini(), "CCLINK_IE", "CCLinkFlg", "1");
        setIni(r.ini(), "CCLINK_IE", "StartUpStart", "1");
        setIni(r.ini(), "CCLINK_IE", "ExeFileName", "Nerovex.exe");
        writeStandIn(r.home + "Pexo/exe/Pexor");
        writeStandIn(r.home + "Pexo/exe/Kavlet3264Convert");
        writeStandIn(r.home + "Nerovex");
        StandInChannel converter("Kavlet3264Convert_ForPexor");
        StandInChannel bridge("Nerovex");
        r.answer({"CANCEL"});
        auto p = r.start();
        // The PLC link (on with CC-Link) takes charge of the measurement
        // server: it starts it, since nothing answers to "Pexor"; after its
        // pause the converter, then its library makes the image. All of it
        // comes seconds after the start, so the program runs until it has.
        EXPECT_TRUE(whileRunning(*p, [&] { return fs::exists(r.home + "Pexo/exe/Pexor.started"); }));
        EXPECT_TRUE(whileRunning(*p, [&] { return fs::exists(r.home + "Pexo/exe/Kavlet3264Convert.started"); }));
        EXPECT_TRUE(whileRunning(*p, [&] { return fs::exists(r.home + "Nerovex.started"); }));
        EXPECT_TRUE(whileRunning(*p, [&] { return sharedMemoryExists(image); }))
            << "the link made the PLC image of the run";
        EXPECT_EQ(r.closeWhenUp(*p), 0);
        bridge.finish();
        converter.finish();
        EXPECT_EQ(bridge.closes.load(), 1);
        EXPECT_EQ(converter.closes.load(), 1);
    }
    EXPECT_FALSE(sharedMemoryExists(image)) << "the test removes what it made";
}

// A termination request during the start's wait for the measurement server
// (CC-Link with the start option on): the start asks for it before each
// companion it starts, so the bridge is not started after the request and
// is not left running; the program ends with 0.
TEST(ProgramEndToEnd, TerminationDuringTheCompanionWaitStartsNoBridge) {
    ProgramRun r;
    setIni(r.ini(), "CCLINK_IE", "CCLinkFlg", "1");
    setIni(r.ini(), "CCLINK_IE", "StartUpStart", "1");
    setIni(r.ini(), "CCLINK_IE", "ExeFileName", "Nerovex.exe");
    writeStandIn(r.home + "Pexo/exe/Pexor");
    writeStandIn(r.home + "Pexo/exe/Kavlet3264Convert");
    writeStandIn(r.home + "Nerovex");
    r.answer({"CANCEL"});
    auto p = r.start();
    // Nothing of the start runs the window's events before that wait: the
    // program's channel first answers inside it.
    ASSERT_TRUE(r.waitPresent(*p));
    p->terminate();  // SIGTERM
    const bool ended = p->waitForFinished(60000);
    if (!ended) {
        p->kill();
        p->waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the program ran on after the termination request";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    // A started stand-in marks its start at once.
    EXPECT_FALSE(waitForFile(r.home + "Nerovex.started")) << "the bridge was started after the request";
}

TEST(ProgramEndToEnd, ExeFileNameOutsideTheProgramFolderIsRefused) {
    ProgramRun r;
    setIni(r.ini(), "CCLINK_IE", "CCLinkFlg", "1");
    setIni(r.ini(), "CCLINK_IE", "StartUpStart", "1");
    setIni(r.ini(), "CCLINK_IE", "ExeFileName", "../evil.exe");
    writeStandIn(r.dir + "evil");
    r.answer({"OK", "CANCEL"});
    auto p = r.start();
    // The refusal is told when the start reaches the bridge, after its wait
    // for the first companions; a close asked before that starts nothing
    // more and has nothing to tell, so the close waits for the box.
    const auto reported = [&] {
        for (const auto& l : r.boxes())
            if (l.rfind("INI file malfunction\t", 0) == 0 && l.find("ExeFileName") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(whileRunning(*p, reported));
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    EXPECT_FALSE(fs::exists(r.dir + "evil.started"));
}

// A renamed copy of the program reads and writes the INI and recipe files of
// its own name, found whatever their letter case; the shipped names are left
// alone.
TEST(ProgramEndToEnd, RenamedProgramUsesItsOwnFilesInAnyCase) {
    ProgramRun r;
    r.exe = r.dir + "bin/Foo";
    fs::create_directories(r.dir + "bin");
    fs::copy_file(programPath(), r.exe);
    fs::rename(r.ini(), r.home + "foo.ini");
    fs::rename(r.rcp(), r.home + "FOO.RCP");
    writeFile(r.ini(), "[SensorType]\n");  // the shipped name, unusable: must not be read
    const std::string shipped = readFile(r.ini());
    const std::string gasNames = readFile(r.home + "GasName.fil");
    fs::rename(r.home + "GasName.fil", r.home + "GASNAME.FIL");
    setIni(r.home + "foo.ini", "UNIT", "PressUnit", "1");
    r.answer({"CANCEL"});
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    EXPECT_TRUE(hasLine(r.boxes(), "Sensor Setting\t130\tCANCEL"));
    EXPECT_EQ(r.boxes().size(), 1u);  // no "not found" box for any file
    EXPECT_EQ(readFile(r.ini()), shipped);
    EXPECT_FALSE(fs::exists(r.home + "Foo.INI"));
    EXPECT_FALSE(fs::exists(r.home + "GasName.fil"));
    EXPECT_EQ(readFile(r.home + "GASNAME.FIL"), gasNames);
    plat::IniDocument after = plat::IniDocument::load(r.home + "foo.ini");
    EXPECT_EQ(after.getString("UNIT", "PressUnit"), "1");
    EXPECT_TRUE(after.hasKey("IPADDRESS", "sSensor32"));  // written back into the file found
}

// The Ver.2 board option without a board: reported at start, the start goes on.
TEST(ProgramEndToEnd, AnalogBoardTwoWithoutBoardIsReported) {
    ProgramRun r;
    setIni(r.ini(), "AnalogOut2", "AnaOut2Flag", "1");
    r.answer({"OK", "CANCEL"});
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    auto boxes = r.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0],
              "Recognition error Analog Output Board\tAnalog output board can not be initialized.Analog output "
              "option is not available.\\nIf you use the option, please restart it to check the connection of "
              "analog output board.\tOK");
    EXPECT_EQ(boxes[1], "Sensor Setting\t130\tCANCEL");
    EXPECT_EQ(plat::IniDocument::load(r.ini()).getString("AnalogOut2", "AnaOut2Flag"), "1");  // kept as read
}

// A clear password left in the profile is replaced by its hash at start and
// never written back.
TEST(ProgramEndToEnd, ClearPasswordInTheProfileIsOnlyAHashAfterExit) {
    ProgramRun r;
    r.answer({"CANCEL"});
    {
        plat::RegistryProfile profile(r.profile);
        profile.writeString("General", "Password", "Quay77x");
        ASSERT_TRUE(profile.flush());
    }
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    const std::string bytes = readFile(r.profile);
    EXPECT_EQ(bytes.find("Quay77x"), std::string::npos);
    EXPECT_EQ(bytes.find("Password="), std::string::npos);
    EXPECT_NE(bytes.find("PasswordHash=s:$y$"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(r.profile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Values written by hand without a type tag are read as they stand: the
// password "1234" is the password after the start (hashed, never the empty
// one), and "StartUpDialog=0" keeps the Sensor Setting dialog closed and is
// kept 0. A password value that is no text stays, and the start says so once.
TEST(ProgramEndToEnd, UntaggedProfileValuesAreReadAsWritten) {
    struct Row {
        const char* password;   // the value as written in the file
        const char* meant;      // the password after the start; nullptr: none hashed
        int boxes;              // boxes the start shows
    } rows[] = {{"1234", "1234", 0}, {"s:Quay77x", "Quay77x", 0}, {"b:00ff", nullptr, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.password);
        ProgramRun r;
        r.answer({"OK"});
        writeFile(r.profile, std::string("[General]\nPassword=") + row.password + "\nStartUpDialog=0\n");
        auto p = r.start();
        EXPECT_EQ(r.closeWhenUp(*p), 0);
        const auto boxes = r.boxes();
        ASSERT_EQ(int(boxes.size()), row.boxes) << (boxes.empty() ? std::string() : boxes[0]);
        if (row.boxes)
            EXPECT_EQ(boxes[0].rfind("PASSWORD\tThe stored password cannot be read.", 0), 0u) << boxes[0];
        plat::RegistryProfile after(r.profile);
        EXPECT_EQ(after.getInt("General", "StartUpDialog", 1), 0);
        EXPECT_EQ(readFile(r.profile).find("StartUpDialog=i:1"), std::string::npos);
        const std::string hash = after.getString("General", "PasswordHash");
        if (row.meant) {
            EXPECT_FALSE(after.has("General", "Password"));
            EXPECT_TRUE(plat::VerifyPassword(row.meant, hash)) << hash;
            EXPECT_FALSE(plat::VerifyPassword("", hash));
        } else {
            EXPECT_TRUE(hash.empty()) << hash;
            EXPECT_TRUE(after.has("General", "Password"));
        }
    }
}

// A data folder on a nearly full small file system: the warning shows at
// start. The program runs in a mount namespace of its own (as an unprivileged
// user also in a user namespace of its own) where a 1 MB file system, almost
// filled (64 KB free), holds the data folder; the mount goes with the program.
TEST(ProgramEndToEnd, NearlyFullDataFolderWarnsAtStart) {
    ProgramRun r;
    const std::string mnt = r.dir + "small";
    fs::create_directories(mnt);
    r.wrapper = testsupport::smallVolumeCommand(mnt, 64 * 1024);
    r.answer({"CANCEL"});
    {
        plat::RegistryProfile profile(r.profile);
        profile.writeString("Sensor1", "SaveFolder", mnt + "/S1/");
        ASSERT_TRUE(profile.flush());
    }
    r.captureErrors = true;
    auto p = r.start();
    EXPECT_EQ(r.closeWhenUp(*p), 0);
    const std::string err = p->readAllStandardError().toStdString();
    // Other file systems of the machine may be low as well and then share
    // the line ("Free space of A and B is ..."): look for ours in it.
    const std::string head = "CorvaneRGA: Free space of ";
    const std::size_t at = err.find(head);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(line.find(" is fewer than 10% of total capacity."), std::string::npos) << line;
    const std::string names = line.substr(head.size(), line.find(" is fewer") - head.size());
    EXPECT_NE(names.find(mnt), std::string::npos) << line;
}

namespace {

// The simulated PLC serving in the run's runtime folder, waited for until
// its measurement server's name is present.
void startPlcServer(QProcess& plc, const ProgramRun& r) {
    QProcessEnvironment plcEnv = QProcessEnvironment::systemEnvironment();
    plcEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString(r.runtime));
    plc.setProcessEnvironment(plcEnv);
    plc.setProcessChannelMode(QProcess::ForwardedChannels);
    const std::string bin = programPath().substr(0, programPath().rfind('/') + 1);
    plc.start(QString::fromStdString(bin + "plcsim"), {"serve"});
    ASSERT_TRUE(plc.waitForStarted(10000));
    bool present = false;
    for (int i = 0; i < 600 && !present; ++i) {
        present = ipc::isPresent("Pexor", 500);
        if (!present)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(present) << "the simulated PLC did not come up";
}

// The program started in the NOLD mode, its start ended (the Sensor
// Setting dialog answered Cancel) and running.
void startNold(ProgramRun& r, std::unique_ptr<QProcess>& p) {
    r.answer({"CANCEL"});
    p = r.start({"NOLD"});
    ASSERT_TRUE(r.waitPresent(*p));
    ASSERT_TRUE(whileRunning(*p, [&] { return hasLine(r.boxes(), "Sensor Setting\t130\tCANCEL"); }));
    ASSERT_EQ(p->state(), QProcess::Running);
}

// A termination request to the program, then the simulated PLC's end;
// whether the program ended within `limitMs` (killed otherwise).
bool terminateWithPlc(QProcess& p, QProcess& plc, int limitMs) {
    p.terminate();  // SIGTERM
    const bool ended = p.waitForFinished(limitMs);
    if (!ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    plc.terminate();
    if (!plc.waitForFinished(10000))
        plc.kill();
    return ended;
}

}  // namespace

// The NOLD mode with the PLC link on and the measurement server (the
// simulated PLC) present: the close box only minimises the window, but a
// termination signal is an Exit already confirmed, so the program ends at
// once and writes its settings back.
TEST(ProgramEndToEnd, TerminateSignalEndsTheNoldModeWithThePlcLink) {
    ProgramRun r;
    setIni(r.ini(), "PLC", "PlcFlag", "1");
    // A key the start reads with its default and the exit writes back.
    {
        plat::IniDocument ini = plat::IniDocument::load(r.ini());
        ASSERT_TRUE(ini.hasKey("QMASSLOG", "QLogDirSize"));
        ini.removeKey("QMASSLOG", "QLogDirSize");
        ASSERT_TRUE(ini.save(r.ini()));
    }
    QProcess plc;
    ASSERT_NO_FATAL_FAILURE(startPlcServer(plc, r));
    std::unique_ptr<QProcess> p;
    ASSERT_NO_FATAL_FAILURE(startNold(r, p));
    ASSERT_TRUE(terminateWithPlc(*p, plc, 20000)) << "SIGTERM left the NOLD mode running";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(plat::IniDocument::load(r.ini()).getString("QMASSLOG", "QLogDirSize"), "12000000");
    EXPECT_NE(readFile(r.profile).find("[General]"), std::string::npos);
}

// The NOLD mode with the PLC link and the measurement server (the simulated
// PLC): a server that stalls for 3 s (stopped, then resumed) has not gone,
// and the program runs on; once the server has ended, the program closes
// within 2 s, and also when it was stalled before.
TEST(ProgramEndToEnd, NoldRunsOnThroughAServerStallAndClosesWhenTheServerEnds) {
    ProgramRun r;
    setIni(r.ini(), "PLC", "PlcFlag", "1");
    QProcess plc;
    ASSERT_NO_FATAL_FAILURE(startPlcServer(plc, r));
    auto endPlc = [&] {
        ::kill(pid_t(plc.processId()), SIGCONT);
        plc.terminate();
        if (!plc.waitForFinished(10000)) {
            plc.kill();
            plc.waitForFinished(5000);
        }
    };

    std::unique_ptr<QProcess> p;
    ASSERT_NO_FATAL_FAILURE(startNold(r, p));

    // Two stalls: the first would kill the NOLD check, the second would end
    // the program.
    for (int stall = 0; stall < 2; ++stall) {
        ASSERT_EQ(::kill(pid_t(plc.processId()), SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_EQ(::kill(pid_t(plc.processId()), SIGCONT), 0);
        ASSERT_TRUE(ipc::isPresent("Pexor", 5000));
        const bool ended = p->waitForFinished(2000);
        if (ended)
            endPlc();
        ASSERT_FALSE(ended) << "the NOLD mode ended after the server stalled 3 s (stall " << stall + 1 << ")";
    }

    endPlc();
    const auto gone = std::chrono::steady_clock::now();
    // The close itself (the write-backs of a sanitizer build) follows
    // within a few seconds more.
    const bool ended = p->waitForFinished(20000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone);
    if (!ended) {
        p->kill();
        p->waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the NOLD mode ran on after its server had ended";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    // Timer 20 looks every second; the bound leaves room for a busy machine
    // (the close took under 1 s here), far below several missed checks.
    EXPECT_LT(took.count(), 4000) << "the program closed " << took.count() << " ms after its server ended";
}

namespace {

// The measurement server's name held by the test: it answers pings until
// told to stall; stalled, it takes each ping and holds it unanswered (as a
// server that has stopped answering keeps the connection open).
struct StallingServer {
    ipc::LocalEndpoint ep;
    std::atomic<bool> stop{false}, stalled{false};
    std::mutex m;
    std::vector<int> held;  // connections whose ping waits for an answer
    std::thread t;

    explicit StallingServer(const std::string& title) {
        EXPECT_TRUE(ep.listen(title));
        t = std::thread([this] {
            while (!stop) {
                pollfd p{ep.fd(), POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                if (!stalled) {
                    ep.serveOne([](ipc::Request, const std::string&) { return 1u; });
                    continue;
                }
                const int c = ::accept4(ep.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                // A ping sends its request at once; a look whether the name
                // is registered connects and goes without one.
                char request[12];
                std::size_t got = 0;
                while (got < sizeof request) {
                    pollfd q{c, POLLIN, 0};
                    if (::poll(&q, 1, 2000) <= 0)
                        break;
                    const ssize_t n = ::recv(c, request + got, sizeof request - got, 0);
                    if (n <= 0)
                        break;
                    got += std::size_t(n);
                }
                if (got == sizeof request) {
                    std::lock_guard lock(m);
                    held.push_back(c);
                } else {
                    ::close(c);
                }
            }
        });
    }
    ~StallingServer() {
        stop = true;
        t.join();
        for (int c : held)
            ::close(c);
    }
    std::size_t heldCount() {
        std::lock_guard lock(m);
        return held.size();
    }
    // Whether the asker still waits on the held ping `i` (it closes the
    // connection when it gives up).
    bool stillAsked(std::size_t i) {
        int c;
        {
            std::lock_guard lock(m);
            c = held.at(i);
        }
        char b;
        const ssize_t n = ::recv(c, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
};

}  // namespace

// The NOLD mode with the PLC link, its measurement server stalled: the
// server's pings of the NOLD checks are asked off the window thread. While
// the server holds such a ping unanswered, the program still answers its
// own channel, which its window thread serves; a window thread waiting for
// the ping would answer only once it had given the ping up.
TEST(ProgramEndToEnd, NoldPingsAStalledServerWithoutTheWindowThreadWaiting) {
    ProgramRun r;
    setIni(r.ini(), "PLC", "PlcFlag", "1");
    StallingServer server("Pexor");
    // The simulated PLC makes the image; the server's name is the test's.
    QProcess plc;
    ASSERT_NO_FATAL_FAILURE(startPlcServer(plc, r));
    std::unique_ptr<QProcess> p;
    ASSERT_NO_FATAL_FAILURE(startNold(r, p));

    server.stalled = true;
    bool answeredWhileHeld = false;
    // A few held pings at most: five unanswered ones end the NOLD mode.
    for (std::size_t i = 0; i < 3 && !answeredWhileHeld; ++i) {
        ASSERT_TRUE(whileRunning(*p, [&] { return server.heldCount() > i; })) << "no ping of the server came";
        const bool answered = ipc::isPresent("CorvaneRGA", 20000);
        answeredWhileHeld = answered && server.stillAsked(i);
    }
    server.stalled = false;
    EXPECT_TRUE(answeredWhileHeld) << "the program answered only after it had given up its ping of the server";
    ASSERT_EQ(p->state(), QProcess::Running) << "the NOLD mode ended while its server stalled";
    ASSERT_TRUE(terminateWithPlc(*p, plc, 30000));
    EXPECT_EQ(p->exitCode(), 0);
}

// A box that opens while the splash is still up (start-up has not let it go
// yet): a sensor marked for connection at start whose reply port another
// socket holds. The box stays open past the splash's two seconds; the
// splash goes without taking the box with it, and the program runs on
// (here a termination signal answers the box in the end).
TEST(ProgramEndToEnd, BoxOpenWhenTheSplashGoesStaysOpen) {
    ProgramRun r;
    r.unattended = false;
    r.ctrlHeld = true;
    r.captureErrors = true;
    writeFile(r.profile, "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\n");
    const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
    r.sensorPorts = std::to_string(listen) + "," + std::to_string(reply);
    const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(reply));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    auto p = r.start({});  // with the splash
    std::string err;
    const bool reported = whileRunning(*p, [&] {
        p->waitForReadyRead(50);
        err += p->readAllStandardError().toStdString();
        return err.find("sensor network: recv bind failure!") != std::string::npos;
    });
    ASSERT_TRUE(reported) << err;
    // The box is up (its report comes just before it); five seconds on the
    // program still runs and the box still waits: nothing answered it.
    p->waitForFinished(5000);
    err += p->readAllStandardError().toStdString();
    ASSERT_EQ(p->state(), QProcess::Running) << err;
    EXPECT_TRUE(r.boxes().empty());
    p->terminate();  // SIGTERM
    ASSERT_TRUE(p->waitForFinished(60000));
    ::close(held);
    err += p->readAllStandardError().toStdString();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(p->exitCode(), 0) << err;
    EXPECT_TRUE(hasLine(r.boxes(), "CorvaneRGA\trecv bind failure!\tOK"));
}
