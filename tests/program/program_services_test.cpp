// The program's real services wired into the start-up: the sensor network
// and link of the application object, the documents' dialogs, and data files
// opened into windows of the main frame (directly and by hand-over).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "program/companions.h"
#include "program/corvane_program.h"
#include "sensorwindow/child_frame.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/app_doc_host.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "mainframe/private_messages.h"
#include "platform/core/clock.h"
#include "platform/ipc/local_channel.h"
#include "platform/ui/prompts.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/link_messages.h"
#include "sensorlink/sensor_link.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "view/chamber_line.h"
#include "program/command_line.h"
#include "program/startup_sequence.h"
#include "tools/datagen/datagen.h"
#include "view/varnix_view.h"

namespace {

constexpr std::int64_t kJan2 = 1704164645;  // 2024-01-02 03:04:05 UTC

// A Trend file of sensor 3 with `count` records `step` seconds apart (four,
// a second apart, unless said), written by the document code. `shown`: the
// records hold `value`, and the file shows its values beside the graph,
// following its newest record.
std::string writeTrendFile(const std::string& path, std::int64_t start = kJan2, int count = 4, int step = 1,
                           bool shown = false, float value = 0.0f) {
    CVarnixMVXDoc d;
    d.SensorNumber = 3;
    d.MeasurementMode = 2;
    d.Recipe().setU8(doc::rcp::Mode, 2);
    d.TrendValueCount = 3;
    for (int k = 0; k < count; ++k) {
        EXPECT_TRUE(d.AllocateRecord(k, 3));
        d.Record(k)->TimeStamp = start + std::int64_t(k) * step;
        d.Record(k)->ElapsedSeconds = double(k) * step;
        if (shown)
            for (int v = 0; v < 3; ++v)
                d.Record(k)->Values()[v] = value;
    }
    d.RecordCount = count;
    if (shown) {
        d.TrendDisplaySelector = 1;
        d.TrendCursorIndex = count - 1;
    }
    d.StartTime = start;
    EXPECT_TRUE(d.OnSaveDocument(path));
    return path;
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }


// The program's services and main frame as the program makes them; the
// frame is not shown.
class ProgramServicesTest : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("svc");
        app.SetProgramFolder(dir);
        services = std::make_unique<startup::CorvaneServices>(app);
        program = std::make_unique<startup::CorvaneProgram>(app, *services);
        program->loadProfileSettings();
        ASSERT_TRUE(program->createMainFrame());
    }
};

TEST_F(ProgramServicesTest, InstallsTheNetworkAndLinkAndTakesThemBack) {
    EXPECT_NE(app.Network, nullptr);
    EXPECT_EQ(&doc::defaultUi(), &services->DocUi());
    program.reset();
    services.reset();
    EXPECT_EQ(app.Network, nullptr);
    EXPECT_EQ(&doc::defaultUi(), &doc::nullUi());
}

TEST_F(ProgramServicesTest, ChamberLineReadsThePlcLink) {
    EXPECT_NE(view::InstalledChamberPlantSource(), nullptr);
    program.reset();
    services.reset();
    EXPECT_EQ(view::InstalledChamberPlantSource(), nullptr);
}

TEST_F(ProgramServicesTest, LinkPostsReachTheFrameUnderItsMessageNumbers) {
    std::vector<std::tuple<unsigned, long long, long long>> seen;
    for (unsigned msg : {mf::WM_SENSOR_DD_REPLY, mf::WM_SENSOR_AN_REPLY})
        program->Frame()->OnMessage(msg, [&seen, msg](plat::ui::WPARAM w, plat::ui::LPARAM l) {
            seen.emplace_back(msg, static_cast<long long>(w), static_cast<long long>(l));
            return plat::ui::LRESULT(0);
        });
    // From a command thread, as the link does.
    std::thread([this] {
        services->Link().hooks().post(sensorlink::kMsgDataReply, 7, 146);
        services->Link().hooks().post(sensorlink::kMsgGaugeReply, 2, 0);
    }).join();
    uitest::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(mf::WM_SENSOR_DD_REPLY, 7LL, 146LL));
    EXPECT_EQ(seen[1], std::make_tuple(mf::WM_SENSOR_AN_REPLY, 2LL, 0LL));
}

TEST_F(ProgramServicesTest, LinkReachesTheConnectedSensorsDocument) {
    CVarnixMVXDoc d;
    d.MeasurementMode = 2;
    app.Link[3].Doc = &d;
    auto& resolve = services->Link().hooks().document;
    EXPECT_EQ(resolve(4), nullptr);
    EXPECT_EQ(resolve(0), nullptr);
    EXPECT_EQ(resolve(33), nullptr);
    sensorlink::SensorDocLink* link = resolve(3);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(resolve(3), link);  // one adapter per document
    EXPECT_EQ(link->ReplyBuffer().data(), d.ReplyBuffer);
    EXPECT_EQ(link->ReplyBuffer().size(), sensorlink::SensorDocLink::kReplyBufferSize);
    EXPECT_EQ(link->MeasurementMode(), 2);
    link->SetMeasuringFlag(true);
    link->SetStartStopFailed(1);
    link->SetCommandsSuspended(true);
    link->SetRequestTick(99);
    EXPECT_EQ(d.MeasuringFlag.load(), 1);
    EXPECT_EQ(d.StartStopFailedFlag.load(), 1);
    EXPECT_TRUE(link->CommandsSuspended());
    EXPECT_EQ(d.RequestTick.load(), 99u);

    // A title set by a command thread lands on the GUI thread, and only
    // while the document is still the sensor's.
    std::thread([link] { link->SetTitle("Sensor 3 restored"); }).join();
    EXPECT_EQ(d.Title(), "");
    uitest::processEvents();
    EXPECT_EQ(d.Title(), "Sensor 3 restored");
    std::thread([link] { link->SetTitle("too late"); }).join();
    app.Link[3].Doc = nullptr;
    uitest::processEvents();
    EXPECT_EQ(d.Title(), "Sensor 3 restored");
}

// A live document closes through the command operations the connect gives
// it, over the program's sensor link: the sensor is disconnected. The
// document keeps the program's dialogs and settings.
TEST_F(ProgramServicesTest, LiveDocumentClosesThroughTheSensorLink) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    sensorconnect::InstallDocCommandOps(app, services->Link(), *d, services->Connect());
    EXPECT_EQ(&d->Ui(), &services->DocUi());
    EXPECT_EQ(&d->Host(), &doc::appDocHost());
    d->SensorNumber = 3;
    d->MeasurementMode = 1;
    app.Link[3].Connected = 1;
    app.Link[3].Doc = d.get();
    d->OnCloseDocument();
    EXPECT_EQ(app.Link[3].Connected.load(), 0);
    d->LoadedFromFileFlag = 1;  // the test's own application, not the program's
    app.Link[3].Doc = nullptr;
}

TEST_F(ProgramServicesTest, OpenedDataFileGetsAWindowThatOwnsTheDocument) {
    const std::string path = writeTrendFile(dir + "S3_240102_030405.kzt");
    ASSERT_TRUE(services->OpenDataFile(path));
    auto ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    // The view's set-up titles a file's document with two blanks.
    EXPECT_EQ(ws[0]->windowTitle().toStdString(), "Sensor 3  S3_240102_030405");
    EXPECT_EQ(ws[0]->Document().PathName(), path);
    // A Trend file shows its graph; the summary lines stay for other modes.
    EXPECT_NE(ws[0]->findChild<QWidget*>("graphView"), nullptr);
    EXPECT_EQ(ws[0]->findChild<QPlainTextEdit*>("summary"), nullptr);
    const std::string summary = sensorwindow::SummaryOf(ws[0]->Document());
    for (const char* line : {"Sensor: 3\n", "Mode: Trend\n", "Records: 4\n"})
        EXPECT_NE(summary.find(line), std::string::npos) << line << " in\n" << summary;
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(program->Frame()->CurrentMenuId(), 129);

    QPointer<sensorwindow::CChildFrame> w = ws[0];
    program->Frame()->MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(program->Frame()->CurrentMenuId(), 128);
}

// The program closed with data-file windows open (graph-only layout): the
// frame closes them as it goes, and none of its handlers runs on it then.
TEST_F(ProgramServicesTest, ClosesWithDataFileWindowsOpen) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(services->OpenDataFile(writeTrendFile(dir + "S3_24010" + std::to_string(2 + i) + "_030405.kzt",
                                                          kJan2 + 86400 * i)));
    program->Frame()->show();
    program->Frame()->RunCommand(32957);
    uitest::processEvents();
    ASSERT_EQ(windows().size(), 3u);
    EXPECT_EQ(app.GraphOnlyLayout, 1);
    QPointer<sensorwindow::CChildFrame> w = windows().front();
    program.reset();
    EXPECT_TRUE(w.isNull());
}

TEST_F(ProgramServicesTest, RefusedFilesShowTheReadersMessageAndNoWindow) {
    struct Case {
        std::string name, content, caption, textPart;
    };
    const std::vector<Case> cases = {
        {"foreign.kzs", std::string("\x12KESTO VarnixMVX 3\0\0\0\0", 22), "File type error", "is not a data file"},
        {"garbage.kzt", "not a data file at all", "File type error", "is not a data file"},
        {"empty.kzs", "", "", ""},
    };
    for (const Case& c : cases) {
        prompts.ClearRecords();
        const std::string path = dir + c.name;
        writeText(path, c.content);
        EXPECT_FALSE(services->OpenDataFile(path)) << c.name;
        auto b = boxes();
        ASSERT_EQ(b.size(), 1u) << c.name;
        if (!c.caption.empty()) {
            EXPECT_EQ(b[0].caption, c.caption) << c.name;
            EXPECT_NE(b[0].text.find(c.textPart), std::string::npos) << b[0].text;
        }
        EXPECT_NE(b[0].text.find(path), std::string::npos) << b[0].text;
    }
    EXPECT_TRUE(windows().empty());
}

// The single-instance hand-over of a second start reaches the reader.
TEST_F(ProgramServicesTest, HandedOverFileOpensThroughTheChannel) {
    ASSERT_TRUE(program->acquireInstanceLock());
    const std::string good = writeTrendFile(dir + "handed.kzt");
    const std::string bad = dir + "handed-bad.kzs";
    writeText(bad, "garbage");
    for (const std::string& path : {good, bad}) {
        std::atomic<bool> done{false};
        std::optional<std::uint32_t> reply;
        // The reply follows the window thread's handling of the request; a
        // busy machine may take seconds over it. The limit only ends a wait
        // that would never be answered.
        std::thread t([&] {
            reply = ipc::sendRequest(startup::kMainProgramTitle, ipc::Request::OpenFile,
                                     *ipc::makeHandOverBuffer(path), 60000);
            done = true;
        });
        while (!done)
            uitest::processEvents();
        t.join();
        EXPECT_TRUE(reply.has_value()) << path;
    }
    auto ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0]->Document().PathName(), good);
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].caption, "File type error");
    EXPECT_NE(b[0].text.find(bad), std::string::npos);
}

// The running program's working folder for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : kept_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(kept_); }

private:
    std::filesystem::path kept_;
};

// A second start of the real program from `folder`, naming `file` as typed
// there. The program of this test serves its hand-over meanwhile. The
// second start's exit code; -1 when it did not end by itself.
int secondStart(const std::string& folder, const std::string& file) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A box of the second start is answered and logged, never left waiting.
    env.insert("CORVANE_HOME", QString::fromStdString(folder));
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(folder + "answers.txt"));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(folder + "box.log"));
    writeText(folder + "answers.txt", "");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(folder));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QString::fromStdString(testsupport::binDir() + "CorvaneRGA"), {"-nologo", QString::fromStdString(file)});
    if (!p.waitForStarted(10000))
        return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end) {
        uitest::processEvents();
        p.waitForFinished(20);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A second start in another working folder names its file relative to that
// folder: the running program opens that file, not the one of the same name
// in its own working folder, and lists it by its full name.
TEST_F(ProgramServicesTest, ARelativeNameOfASecondStartOpensThatFile) {
    ASSERT_TRUE(program->acquireInstanceLock());
    const std::string own = dir + "own/", other = dir + "other/";
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(other);
    writeTrendFile(own + "data.kzt", kJan2);
    const std::string meant = writeTrendFile(other + "data.kzt", kJan2 + 86400);
    {
        WorkingFolder here(own);
        EXPECT_EQ(secondStart(other, "data.kzt"), 0);
    }
    const auto ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    const CVarnixMVXDoc& d = ws[0]->Document();
    EXPECT_EQ(d.PathName(), meant);
    ASSERT_NE(d.Record(0), nullptr);
    EXPECT_EQ(d.Record(0)->TimeStamp, kJan2 + 86400);
    const auto recent = program->Frame()->RecentFiles();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), meant);
    EXPECT_TRUE(boxes().empty());
}

// Step 24: first names in the sensor folders, then each log carries on
// with the highest number already there.
TEST_F(ProgramServicesTest, CommLogsContinueTheirNumbering) {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::ManualClock clock;  // 2024-01-02
    plat::setClock(&clock);
    std::filesystem::create_directories(dir + "COMMLOG/S1");
    std::filesystem::create_directories(dir + "COMMLOG/S2");
    for (const char* f : {"COMMLOG/S1/Q_S1_240102_01.TXT", "COMMLOG/S1/Q_S1_240102_03.TXT",
                          "COMMLOG/S1/Q_S1_240101_07.TXT", "COMMLOG/S2/cmd_S2_240102_02.TXT"})
        writeText(dir + f, "x");
    program->createCommLogFolders();
    plat::setClock(nullptr);
    EXPECT_EQ(std::string(app.CommLogPath[1]), dir + "COMMLOG/S1/Q_S1_240102_03.TXT");
    EXPECT_EQ(std::string(app.CmdLogPath[1]), dir + "COMMLOG/S1/cmd_S1_240102_01.TXT");
    EXPECT_EQ(std::string(app.CommLogPath[2]), dir + "COMMLOG/S2/Q_S2_240102_01.TXT");
    EXPECT_EQ(std::string(app.CmdLogPath[2]), dir + "COMMLOG/S2/cmd_S2_240102_02.TXT");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "COMMLOG/S32"));
}

TEST_F(ProgramServicesTest, CommLogSettingsCommandOpensItsDialog) {
    app.QLogFlag = 0;
    int shown = 0;
    prompts.PushDialogAction([&shown](QDialog&) {
        ++shown;
        return plat::ui::IDCANCEL;
    });
    EXPECT_TRUE(program->Frame()->RunCommand(32860));
    EXPECT_EQ(shown, 1);
}

}  // namespace

// "Open Data File(Combine)" through the program's windows and the data-file
// reader: the newest file chosen first still ends up last.
TEST_F(ProgramServicesTest, CombineCommandJoinsRealFilesIntoOneWindow) {
    const std::string late = writeTrendFile(dir + "b_late.kzt", kJan2 + 7200);
    const std::string early = writeTrendFile(dir + "a_early.kzt", kJan2);
    EXPECT_TRUE(program->Frame()->CommandState(32921).enabled);
    prompts.PushDialogAction([&](QDialog& q) {
        prompts.PushChooserAnswer(plat::ui::ChooserResult{true, {late, early}, 0});
        uitest::click(&q, 1029);
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(program->Frame()->RunCommand(32921));
    uitest::processEvents();
    auto ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    CVarnixMVXDoc& d = ws[0]->Document();
    EXPECT_EQ(d.RecordCount, 8);
    EXPECT_EQ(d.CombinedFlag, 1);
    EXPECT_EQ(d.Record(0)->TimeStamp, kJan2);
    EXPECT_EQ(d.Record(7)->TimeStamp, kJan2 + 7203);
    EXPECT_EQ(d.PathName(), late);
    EXPECT_TRUE(boxes().empty());
}

namespace {

// Answers as the script says; at the recipe file's question it first runs
// what the test holds the start there for.
class HoldAtRecipeQuestion final : public plat::ui::PromptBackend {
public:
    explicit HoldAtRecipeQuestion(plat::ui::ScriptedBackend& script) : script_(script) {}
    std::function<void()> whileAsked;
    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (whileAsked && r.caption == "Recipe file error") {
            auto run = std::move(whileAsked);
            whileAsked = {};
            run();
        }
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override {
        return script_.AnswerDialog(dlg, templateId);
    }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return false; }

private:
    plat::ui::ScriptedBackend& script_;
};

// The program's whole start-up in this process, on a program folder made
// from the shipped settings.
class ProgramStartUp : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("startup");
        const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
        for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"})
            std::filesystem::copy_file(src + name, dir + name);
        app.SetProgramFolder(dir);
        SetTheApp(&app);
        services = std::make_unique<startup::CorvaneServices>(app);
        program = std::make_unique<startup::CorvaneProgram>(app, *services);
        plat::ui::SetPromptBackend(&holder);
    }
    void TearDown() override {
        if (started)
            startup::runExitInstance(*program, 0);
        ProgramFixture::TearDown();
    }
    HoldAtRecipeQuestion holder{prompts};
    bool started = false;
};

// The start waits at the recipe file's question when a second start hands a
// file over: the file opens once the start has finished (after Yes), with
// the gas names the start reads after the question in its legend.
TEST_F(ProgramStartUp, AFileHandedOverAtTheRecipeQuestionOpensAfterTheStart) {
    // One record short: the start asks whether to go on.
    const std::string rcp = dir + "CorvaneRGA.RCP";
    std::filesystem::resize_file(rcp, std::filesystem::file_size(rcp) - 44860);
    const std::string other = dir + "other/";
    std::filesystem::create_directories(other);
    auto scan = datagen::MakeScanDocument(3);
    ASSERT_TRUE(datagen::Save(*scan, other + "scan.kzs"));
    int secondExit = -2;
    bool openWhileAsked = true;
    // What the program had read when the window came.
    std::string gasNameAtOpen = "(no window)";
    int initialisedAtOpen = -1;
    holder.whileAsked = [&] {
        QObject::connect(program->Frame()->MdiArea(), &QMdiArea::subWindowActivated, program->Frame(),
                         [&](QMdiSubWindow* sub) {
                             if (!sub || initialisedAtOpen >= 0)
                                 return;
                             gasNameAtOpen = std::string(app.GasNames[2], strnlen(app.GasNames[2], kGasNameBytes));
                             initialisedAtOpen = app.Initialised.load();
                         });
        secondExit = secondStart(other, "scan.kzs");
        openWhileAsked = !windows().empty();
    };
    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_EQ(startup::runInitInstance(*program, startup::parseCommandLine({"-nologo"})),
              startup::StartResult::Running);
    started = true;
    EXPECT_EQ(secondExit, 0);
    EXPECT_FALSE(openWhileAsked);
    uitest::processEvents();
    const auto ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0]->Document().PathName(), other + "scan.kzs");
    EXPECT_EQ(initialisedAtOpen, 1);
    EXPECT_EQ(gasNameAtOpen, "H2");
    std::vector<std::string> shown;
    for (const auto& r : prompts.Records())
        shown.push_back(r.caption);
    EXPECT_EQ(shown, (std::vector<std::string>{"Recipe file error", "Sensor Setting"}));
}

// A start that ends at the recipe file's question drops the file handed
// over meanwhile.
TEST_F(ProgramStartUp, AFileHandedOverToAStartThatEndsIsNotOpened) {
    const std::string rcp = dir + "CorvaneRGA.RCP";
    std::filesystem::resize_file(rcp, std::filesystem::file_size(rcp) - 44860);
    const std::string other = dir + "other/";
    std::filesystem::create_directories(other);
    auto scan = datagen::MakeScanDocument(3);
    ASSERT_TRUE(datagen::Save(*scan, other + "scan.kzs"));
    int secondExit = -2;
    holder.whileAsked = [&] { secondExit = secondStart(other, "scan.kzs"); };
    prompts.PushAnswer(plat::ui::IDNO);
    EXPECT_EQ(startup::runInitInstance(*program, startup::parseCommandLine({"-nologo"})),
              startup::StartResult::Failed);
    EXPECT_EQ(secondExit, 0);
    uitest::processEvents();
    EXPECT_TRUE(program->Frame() == nullptr || windows().empty());
}

}  // namespace
// Three files of an hour each, combined in the shown main frame: as soon as
// the command has ended, the window shows the third file's last record (no
// cursor placed: the newest), the picture a full redraw of the combined
// records makes, not the one drawn while the second file was merged.
TEST_F(ProgramServicesTest, CombinedWindowShowsTheLastFilesNewestRecordAtOnce) {
    program->Frame()->resize(1200, 800);
    program->Frame()->show();
    uitest::processEvents();
    const std::string first = writeTrendFile(dir + "c1.kzt", kJan2, 5, 900, true, 1e-9f);
    const std::string second = writeTrendFile(dir + "c2.kzt", kJan2 + 7200, 5, 900, true, 2e-9f);
    const std::string third = writeTrendFile(dir + "c3.kzt", kJan2 + 14400, 5, 900, true, 3e-9f);
    prompts.PushDialogAction([&](QDialog& q) {
        prompts.PushChooserAnswer(plat::ui::ChooserResult{true, {first, second, third}, 0});
        uitest::click(&q, 1029);
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(program->Frame()->RunCommand(32921));
    uitest::processEvents();
    auto ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    CVarnixMVXDoc& d = ws[0]->Document();
    ASSERT_EQ(d.RecordCount, 15);
    ASSERT_EQ(d.Record(14)->TimeStamp, kJan2 + 14400 + 3600);
    CVarnixMVXView* v = ws[0]->GraphView();
    ASSERT_NE(v, nullptr);
    const QImage shown = v->grab().toImage();
    EXPECT_EQ(v->CursorRecord, 14);
    EXPECT_EQ(v->LastShownRecord, 14);
    v->Invalidate();
    const QImage fresh = v->grab().toImage();
    EXPECT_TRUE(shown == fresh) << "the window kept a picture drawn before the last file was merged";
    EXPECT_TRUE(boxes().empty());
}
