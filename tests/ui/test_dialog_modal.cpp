// Modal and modeless dialogs, scripted answers, and message boxes from
// worker threads.
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <QEvent>
#include <QPrinter>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tests/ui/sample_dlg.h"

using namespace plat::ui;

namespace {

// Counted up from WM_USER, the start of the range left for private messages, so it cannot be taken
// for a system message.
constexpr UINT WM_SAMPLE_TICK = WM_USER + 7;

// A dialog that keeps working while it is open: a 10 ms timer and a message
// posted from a worker thread, as sensors keep measuring behind dialogs.
class BusyDlg : public SampleDlg {
public:
    // The handler is registered in the constructor, before there is a window, so a tick posted at
    // any moment of the dialog's life finds it.
    BusyDlg() { OnMessage(WM_SAMPLE_TICK, &BusyDlg::OnTick); }
    int timerTicks = 0;
    // Payloads in the order OnTick received them. The test compares the whole vector, so a lost,
    // doubled or reordered message shows up.
    std::vector<LPARAM> posted;

protected:
    bool OnInitDialog() override {
        // Id 1 must match the check in OnTimer. The base class comes last because its result is
        // the one handed on.
        SetTimer(1, 10);
        return SampleDlg::OnInitDialog();
    }
    void OnTimer(UINT id) override {
        if (id == 1)
            ++timerTicks;
    }
    LRESULT OnTick(WPARAM, LPARAM l) {
        posted.push_back(l);
        return 0;
    }
};

// Installs a manual clock and a scripted prompt backend around each test. Both are fixture members
// reached through global pointers, so a test queues its answers in script first and then calls the
// prompt function, which picks them up.
class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::setClock(&clock);
        SetPromptBackend(&script);
    }
    void TearDown() override {
        // The globals point at members of this fixture and must be cleared before it is destroyed.
        // This also removes a backend that a test body installed in place of script.
        SetPromptBackend(nullptr);
        plat::setClock(nullptr);
    }
    plat::ManualClock clock;
    ScriptedBackend script;
};

}  // namespace

TEST_F(ModalTest, ScriptTypesValuesAndPressesOk) {
    // The action is queued now but runs inside DoModal, with the open dialog as its argument. It
    // clicks OK itself, so the values are already in the members when it returns, and its return
    // value repeats the code the dialog ended with.
    script.PushDialogAction([](QDialog& d) {
        uitest::typeText(&d, res::IDC_SAMPLE_INT, "123");
        uitest::typeText(&d, res::IDC_SAMPLE_NAME, "Chamber");
        uitest::click(&d, res::IDC_SAMPLE_MODE_A);
        uitest::click(&d, IDOK);
        return IDOK;
    });
    SampleDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nInt, 123);
    EXPECT_EQ(dlg.m_name, "Chamber");
    // The radio group is stored as an index. MODE_A gives 0, while a dialog whose mode is left
    // alone gives 1, so the click is what made the difference.
    EXPECT_EQ(dlg.m_mode, 0);
    const auto recs = script.Records();
    // One DoModal leaves one record. The typing and clicking inside the action add none.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, PromptRecord::Kind::Dialog);
    EXPECT_EQ(recs[0].dialogId, res::IDD_SAMPLE);
    EXPECT_EQ(recs[0].caption, "Sample Settings");
}

TEST_F(ModalTest, PlainOkRunsTheOkPathWithTheOpeningValues) {
    // A bare answer carries no action, so nothing is typed. The member still makes the full round
    // trip: 77 goes out to the control on opening and is read back by OK.
    script.PushAnswer(IDOK);
    SampleDlg dlg;
    dlg.m_nInt = 77;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nInt, 77);
    EXPECT_EQ(dlg.m_start, 2);
}

TEST_F(ModalTest, CancelAndUsedUpScriptLeaveMembersAlone) {
    script.PushDialogAction([](QDialog& d) {
        // The 9 reaches the control but not the member: cancelling skips the copy back, so m_nInt
        // keeps its opening value of 5.
        uitest::typeText(&d, res::IDC_SAMPLE_INT, "9");
        return IDCANCEL;
    });
    SampleDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nInt, 5);
    SampleDlg again;  // nothing left in the script: cancelled
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(ModalTest, OkRefusedByACheckCancelsInsteadOfWaiting) {
    script.PushAnswer(IDOK);  // the dialog
    SampleDlg dlg;
    dlg.m_percent = 0;  // out of 1..100: the exchange fails
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const auto recs = script.Records();
    // The single IDOK is spent on the dialog. Its exchange then rejects 0 and shows a message box,
    // which makes the second record. With the script now empty the dialog cannot be answered
    // again, and it ends as cancelled.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].kind, PromptRecord::Kind::Dialog);  // answered first, then the check ran
    EXPECT_EQ(recs[1].text, "Enter an integer between 1 and 100.");
}

TEST_F(ModalTest, CustomResultCode) {
    script.PushDialogAction([](QDialog& d) {
        // EndDialog sets the result directly, without the OK or Cancel path. The action returns
        // the same 42, so both ways of reporting the result agree.
        static_cast<Dialog&>(d).EndDialog(42);
        return 42;
    });
    SampleDlg dlg;
    EXPECT_EQ(dlg.DoModal(), 42);
}

TEST_F(ModalTest, TimersAndPostedMessagesRunWhileTheDialogIsOpen) {
    BusyDlg dlg;
    script.PushDialogAction([&](QDialog&) {
        // The handle is fetched here, on the GUI thread and with the dialog open, and copied into
        // the worker. The worker therefore posts to a handle and does not touch the dialog object.
        std::thread worker([h = dlg.GetSafeHwnd()] {
            for (int i = 1; i <= 3; ++i)
                PostMessage(h, WM_SAMPLE_TICK, 0, i);
        });
        // Joining before pumping means all three messages are queued before the first is
        // dispatched. It works because posting does not wait for the receiver; a call that did
        // would hang here.
        worker.join();
        PumpMessagesFor(50);
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Pumping for 50 ms with a 10 ms timer has room for about five ticks. Asking for four
    // tolerates a late one.
    EXPECT_GE(dlg.timerTicks, 4);
    EXPECT_EQ(dlg.posted, (std::vector<LPARAM>{1, 2, 3}));
}

TEST_F(ModalTest, BoxFromAWorkerIsAnsweredOnTheGuiThreadAndRecordedWithItsThread) {
    script.PushAnswer(IDNO);
    // A plain variable is enough here: the worker writes it and the test reads it after join,
    // which orders the two. The flag polled by the loop below has to be atomic.
    std::thread::id workerId;
    std::atomic<int> answer{0};
    std::atomic<bool> continued{false};
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        // Blocks the worker until the GUI thread has answered, so continued turns true only after
        // the answer is stored.
        answer = MessageBox("Stop the measurement?", "Sensor 3", MB_YESNO | MB_ICONQUESTION);
        continued = true;
    });
    // The script answers where a person would: on the GUI thread, which must
    // dispatch for the worker to go on.
    while (!continued)
        PumpMessagesOnce();
    worker.join();
    EXPECT_EQ(answer, IDNO);
    const auto recs = script.Records();
    ASSERT_EQ(recs.size(), 1u);
    // The record keeps two facts apart: thread is the one that asked, onGuiThread tells where the
    // answer was given.
    EXPECT_EQ(recs[0].thread, workerId);
    EXPECT_TRUE(recs[0].onGuiThread);
    EXPECT_EQ(recs[0].caption, "Sensor 3");
    EXPECT_EQ(recs[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(ModalTest, BoxAnswersFollowButtonsAndDefaults) {
    SetProgramTitle("CorvaneRGA");
    script.PushAnswer(IDYES);   // not a button of an OK/Cancel box: default instead
    script.PushAnswer(IDCANCEL);
    // The unfitting IDYES is used up all the same. The first box falls back to its second button,
    // Cancel, and the second box takes the queued IDCANCEL. Had IDYES stayed in the queue, the
    // second box, which has a Yes button, would have returned it.
    EXPECT_EQ(MessageBox("a", "", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("b", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("c", MB_YESNO | MB_DEFBUTTON2), IDNO);  // script used up
    const auto recs = script.Records();
    ASSERT_EQ(recs.size(), 3u);
    // The first box was given an empty caption, so the program title stands in for it.
    EXPECT_EQ(recs[0].caption, "CorvaneRGA");
    // The title is global state and would otherwise carry over into later tests.
    SetProgramTitle({});
}

namespace {
// A backend that, like the real one, must be called on the GUI thread.
class GuiOnlyBackend : public PromptBackend {
public:
    int ShowBox(const BoxRequest&) override {
        // Notes the calling thread instead of asserting, so the test can judge it after the worker
        // has finished.
        onGui = IsGuiThread();
        return IDOK;
    }
    std::optional<int> AnswerDialog(QDialog&, int) override { return IDCANCEL; }
    ChooserResult Choose(const ChooserRequest&) override { return {}; }
    bool CtrlHeld() override { return false; }
    std::atomic<bool> onGui{false};
};
}  // namespace

TEST_F(ModalTest, WorkerWaitsWhileTheBoxIsShownOnTheGuiThread) {
    GuiOnlyBackend gui;
    // Takes the place of the fixture's script, so the answer comes from ShowBox above and not from
    // a queue.
    SetPromptBackend(&gui);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        MessageBox("Communication error", "", MB_OK);
        done = true;
    });
    // The GUI thread keeps dispatching until the worker got its answer.
    while (!done)
        PumpMessagesOnce();
    worker.join();
    EXPECT_TRUE(gui.onGui);
}

namespace {
std::string readAll(const std::string& path) {
    // Binary mode keeps the bytes as written, so tabs and line ends can be compared exactly. A
    // file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets CORVANE_BOX_LOG for one test.
struct BoxLog {
    BoxLog() : path(testenv::makeTempDir("boxlog") + "boxes.log") {
        // The variable is set before the reset, so the prompt code starts afresh with the new
        // value in place. The destructor keeps the same order.
        setenv("CORVANE_BOX_LOG", path.c_str(), 1);
        ResetPromptEnvironment();
    }
    // As a destructor this also runs when a failed ASSERT leaves the test early, so the log
    // setting does not leak into the next test.
    ~BoxLog() {
        unsetenv("CORVANE_BOX_LOG");
        ResetPromptEnvironment();
    }
    std::string path;
};
}  // namespace

// A worker that shows a box while the GUI thread joins it (disconnect, shut
// down) would wait forever for a box nobody can show.
TEST_F(ModalTest, WorkerBoxWhileTheGuiThreadJoinsItTakesTheDefaultAtOnce) {
    BoxLog log;
    // Queued as a decoy: the worker must get the default button, No, and this answer must still be
    // pending at the end.
    script.PushAnswer(IDYES);
    // The -1 start values tell a call that was not reached from one that answered 0.
    std::atomic<int> answer{0}, chooser{-1}, ctrl{-1};
    // The script says Ctrl is held, yet the worker has to read it as not held. That shows the
    // worker's question did not reach the backend.
    script.SetCtrlHeld(true);
    std::thread worker([&] {
        answer = MessageBox("Communication error. Retry?", "Sensor 2", MB_YESNO | MB_DEFBUTTON2);
        chooser = ChooseOpenFile("Open", "All files (*.*)|*.*||", "/tmp/x.kzt").has_value() ? 1 : 0;
        MessageBeep(MB_ICONHAND);
        ctrl = IsCtrlHeld() ? 1 : 0;
    });
    // The GUI thread dispatches nothing for the worker while it waits here, so the box, the
    // chooser, the beep and the key query must each return by themselves.
    plat::joinThread(worker);
    EXPECT_EQ(answer, IDNO) << "the default button, not a scripted answer given elsewhere";
    EXPECT_EQ(chooser, 0);
    EXPECT_EQ(ctrl, 0);
    EXPECT_EQ(script.PendingAnswers(), 1u) << "nothing was shown, so nothing was answered";
    EXPECT_TRUE(script.Records().empty());
    // A log line holds caption, text and the name of the answer, separated by tabs. The exact
    // match also shows that the chooser and the beep wrote nothing.
    EXPECT_EQ(readAll(log.path), "Sensor 2\tCommunication error. Retry?\tNO\n");
}

TEST_F(ModalTest, WorkerBoxAfterTheEventLoopEndedTakesTheDefault) {
    script.PushAnswer(IDOK);
    // Queued before exec, so the loop starts, handles the quit as one of its events and returns.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();  // the program's loop ends; its threads are being wound up
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = MessageBox("Log folder is full.", "Sensor 1", MB_OKCANCEL | MB_DEFBUTTON2);
        done = true;
    });
    // Generous: the worker may wait long for its turn on a busy machine.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Sleeps without dispatching. A worker that depended on the GUI thread would still be waiting
    // when the limit is reached.
    while (!done && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Must be copied before the rescue loop below, which ends with done true even for a worker
    // that had been stuck.
    const bool answeredAlone = done;
    while (!done)
        PumpMessagesOnce();  // dispatch again so a hung worker is released
    worker.join();
    EXPECT_TRUE(answeredAlone) << "the worker waited for a loop that had ended";
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(script.PendingAnswers(), 1u);
}

// Through the real windows: a text that starts like markup is shown as written.
TEST(RealBox, TextStartingWithAngleBracketIsPlainText) {
    // With no backend installed the real message box is used.
    SetPromptBackend(nullptr);
    ASSERT_EQ(std::getenv("CORVANE_UNATTENDED"), nullptr);
    // Starts as the opposite of the expected value, so a box that was not examined cannot pass the
    // check.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // A std::function, so the lambda can hand itself to the timer again. It captures by reference,
    // which holds because MessageBox does not return before the lambda has clicked OK.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // The box may not be up yet, so the lambda looks again every 5 ms.
            QTimer::singleShot(5, answer);
            return;
        }
        format = box->textFormat();
        // This is the object name Qt gives the label with the message text. If it is not found,
        // shown stays empty and the last check fails.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            shown = label->text();
        box->button(QMessageBox::Ok)->click();
    };
    // Must be queued before MessageBox, which blocks this function and runs the timer from its own
    // event loop.
    QTimer::singleShot(0, answer);
    EXPECT_EQ(MessageBox("<b>Sensor 1</b> is not connected.", "Test", MB_OK), IDOK);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QStringLiteral("<b>Sensor 1</b> is not connected."));
}

TEST_F(ModalTest, ModelessWindowDeletesItselfAndItsGuardTurnsNull) {
    // Created on the heap without a matching delete: a modeless window deletes itself after
    // DestroyWindow, and the guard pointer then turns null.
    WindowPtr<SampleDlg> ptr = new SampleDlg();
    ASSERT_TRUE(ptr->Create());
    EXPECT_TRUE(IsWindowVisible(ptr));
    // Kept separately, because the guard can no longer supply the handle once the window is gone.
    const WindowHandle h = ptr->GetSafeHwnd();
    ptr->DestroyWindow();
    // The deletion is deferred, so the guard is not yet sure to be null until the pending deletes
    // have run.
    uitest::flushDeletes();
    EXPECT_TRUE(ptr.isNull());
    EXPECT_FALSE(IsWindowVisible(ptr));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
}

TEST_F(ModalTest, PostedCloseEndsAModalDialogAsCancel) {
    SampleDlg dlg;
    script.PushDialogAction([&](QDialog&) {
        uitest::typeText(&dlg, res::IDC_SAMPLE_INT, "99");
        // A posted close takes effect when messages are dispatched, hence the pump on the next
        // line. If the dialog were still open after it, the action would return IDOK and the test
        // would fail.
        dlg.PostMessage(WM_CLOSE);
        PumpMessagesOnce();
        return dlg.HasEnded() ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nInt, 5);
}

TEST_F(ModalTest, ChoosersAnswerFromTheScript) {
    ChooserResult file;
    file.ok = true;
    file.paths = {"/tmp/a.kzs"};
    script.PushChooserAnswer(file);
    // Answers are used in order: the file chooser takes the path queued above, the folder chooser
    // takes this cancel and returns nullopt.
    script.PushAnswer(IDCANCEL);
    EXPECT_EQ(ChooseOpenFile("Open", "Scan data (*.kzs)|*.kzs||"), std::optional<std::string>("/tmp/a.kzs"));
    EXPECT_EQ(ChooseFolder("Data folder", "/data"), std::nullopt);
    // A plain OK carries no colour, so the chooser returns the one it was opened with.
    script.PushAnswer(IDOK);
    EXPECT_EQ(ChooseColour(RGB(1, 2, 3)), std::optional<COLORREF>(RGB(1, 2, 3)));
}

TEST_F(ModalTest, PrintDialogAnsweredWithAPdfFile) {
    QPrinter printer;
    script.PushAnswer(IDCANCEL);
    EXPECT_FALSE(PrintDialog(printer));
    ScriptedBackend fromFile;
    const std::string dir = testenv::makeTempDir("print");
    // One script line answers one prompt. The path after OK becomes the printer's output file.
    std::ofstream(dir + "script.txt") << "OK " << dir << "out.pdf\n";
    ASSERT_TRUE(fromFile.LoadScriptFile(dir + "script.txt"));
    SetPromptBackend(&fromFile);
    EXPECT_TRUE(PrintDialog(printer));
    EXPECT_EQ(printer.outputFileName().toStdString(), dir + "out.pdf");
    Beep(750, 200);
    const auto recs = fromFile.Records();
    // The print dialog and the beep. The cancelled call above went to the fixture's script and is
    // not counted here.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].kind, PromptRecord::Kind::Beep);
}

// An unattended answer "OK click=<id>,..." works the dialog's buttons before
// its OK, as an operator would (the other mode radio button here).
TEST_F(ModalTest, UnattendedOkClicksTheNamedButtonsFirst) {
    ScriptedBackend fromFile;
    const std::string dir = testenv::makeTempDir("clickok");
    // Two lines for two dialogs. The first clicks MODE_A and gives mode 0; the second has no click
    // and gives 1, so the click does not carry over.
    std::ofstream(dir + "script.txt") << "OK click=" << res::IDC_SAMPLE_MODE_A << "\nOK\n";
    ASSERT_TRUE(fromFile.LoadScriptFile(dir + "script.txt"));
    SetPromptBackend(&fromFile);
    SampleDlg clicked;
    EXPECT_EQ(clicked.DoModal(), IDOK);
    EXPECT_EQ(clicked.m_mode, 0);
    SampleDlg plain;
    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_EQ(plain.m_mode, 1);
}

TEST_F(ModalTest, CtrlKeyFromTheScript) {
    EXPECT_FALSE(IsCtrlHeld());
    script.SetCtrlHeld(true);
    EXPECT_TRUE(IsCtrlHeld());
}
