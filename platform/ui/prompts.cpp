/*
 * Puts message boxes, choosers, beeps and the Ctrl key behind one PromptBackend, so that the same
 * call is answered by Qt windows or by a queue of prepared answers. MessageBox() and ShowChooser()
 * first see whether a termination request forbids showing anything, then take the backend from
 * Prompts() and call it directly if it is ThreadSafe(), else through onGuiThread(). Afterwards
 * they note who answered, which decides whether later prompts are shown. The environment settings,
 * the program title and the log share one PromptEnv under one mutex, which is not recursive: code
 * holding it must not call a function that locks it.
 */
#include "platform/ui/prompts.h"

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QDialog>
#include "platform/core/stop_signals.h"
#include "platform/ui/messages.h"
#include "platform/ui/string_table.h"

namespace plat::ui {

// ---------------------------------------------------------------------------
// Box helpers

std::vector<int> BoxButtons(UINT type) {
    // The order counts: BoxDefaultAnswer() uses the default-button bits as an index into this
    // list. A type not named here gets a single OK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    default: return {IDOK};
    }
}

// Ignores the default-button bits, unlike BoxDefaultAnswer(): an MB_YESNO box whose default is Yes
// still ends with No.
int TerminationAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_YESNOCANCEL: return IDYES;  // the save question: the data are kept
    case MB_YESNO: return IDNO;         // a question to start or to go on
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

namespace {
// Who gave the last answer: a termination request (it ended the prompt that
// was open, or the prompt was not shown because of one) or a person (or the
// script standing in for one).
std::atomic<bool> g_answeredByTermination{false};

void noteAnswer(bool byTermination) { g_answeredByTermination.store(byTermination); }

// The save question, and the Save chooser its Yes opens, may still be
// answered by a person after the first termination request, as long as no
// termination has answered a prompt since; every other prompt is not shown
// after one.
bool askedOnceAfterTermination(UINT type) { return (type & MB_TYPEMASK) == MB_YESNOCANCEL; }

// True when the prompt must be answered without being shown. With one request so far, a save
// question is still shown; once a termination has answered a prompt, or a second request has come,
// it is not. Other prompts are dropped from the first request on.
bool unshownAfterTermination(bool askedOnce) {
    const int count = plat::TerminationCount();
    if (count == 0)
        return false;
    return !askedOnce || count > 1 || g_answeredByTermination.load();
}

// A Save dialog adds its default extension to a typed name whose last part
// has none; the unattended answer gets the same file the dialog would.
std::string withDefaultExtension(const std::string& path, std::string ext) {
    // Both "txt" and ".txt" are accepted. Only the part after the last slash is searched for a
    // dot: "/out.d/report" becomes "/out.d/report.txt", while "/out/report.v2" stays.
    while (!ext.empty() && ext.front() == '.')
        ext.erase(ext.begin());
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (ext.empty() || name.empty() || name.find('.') != std::string::npos)
        return path;
    return path + "." + ext;
}
}  // namespace

std::string ProposedSaveFile(const ChooserRequest& r) { return withDefaultExtension(r.initialPath, r.defaultExt); }

// The second default-button value is 0x100, so the shift gives index 1: No in an MB_YESNO box. An
// index past the last button, such as 2 there, falls back to the first.
int BoxDefaultAnswer(UINT type) {
    const auto buttons = BoxButtons(type);
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string AnswerName(int code) {
    switch (code) {
    case IDOK: return "OK";
    case IDCANCEL: return "CANCEL";
    case IDYES: return "YES";
    case IDNO: return "NO";
    default: return std::to_string(code);
    }
}

// Returns 0 for a word it does not know, which LoadScriptFile() treats as a bad line; so 0 cannot
// be scripted as an end code. The words must be in upper case.
int ParseAnswer(const std::string& word) {
    if (word == "OK") return IDOK;
    if (word == "CANCEL") return IDCANCEL;
    if (word == "YES") return IDYES;
    if (word == "NO") return IDNO;
    // A dialog's own end code (as AnswerName writes it), e.g. "3" for Save.
    if (!word.empty() && word.size() <= 4 && std::all_of(word.begin(), word.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        const int code = std::stoi(word);
        return code > 0 ? code : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Qt backend: real windows on the GUI thread.

QWidget* PromptOwner() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // A splash screen goes away by itself and would take a box it owns with it, so its parent's
    // window is used, or none.
    QWidget* w = QApplication::activeWindow();
    while (w && w->windowType() == Qt::SplashScreen)
        w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    return w;
}

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// "Text files (*.txt)|*.txt|All files (*.*)|*.*||" -> Qt's ";;" form.
QString toQtFilter(const std::string& filter) {
    // Pairs of description and pattern; the empty parts of the closing || are dropped, and a
    // description left without a pattern is ignored.
    const QStringList parts = qs(filter).split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // Qt separates patterns by spaces and reads them from the brackets, so a description's own
        // bracket is cut off first: "Text (*.txt)" with "*.txt;*.log" gives "Text (*.txt *.log)".
        pattern.replace(';', ' ');
        QString desc = parts[i];
        out << (desc.contains('(') ? desc.left(desc.indexOf('(')).trimmed() : desc) + " (" + pattern + ")";
    }
    return out.join(QStringLiteral(";;"));
}

class QtBackend final : public PromptBackend {
public:
    int ShowBox(const BoxRequest& r) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
            return BoxDefaultAnswer(r.type);
        }
        QMessageBox box(PromptOwner());
        box.setWindowTitle(qs(r.caption));
        box.setTextFormat(Qt::PlainText);  // a text starting with "<" is still just text
        box.setText(qs(r.text));
        switch (r.type & MB_ICONMASK) {
        case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        box.setWindowModality(Qt::ApplicationModal);
        const int def = BoxDefaultAnswer(r.type);
        // Maps the buttons to their answer codes, since exec() reports Qt's own values, not these.
        std::map<QAbstractButton*, int> codes;
        for (int code : BoxButtons(r.type)) {
            QMessageBox::StandardButton sb = code == IDOK ? QMessageBox::Ok
                                             : code == IDCANCEL ? QMessageBox::Cancel
                                             : code == IDYES ? QMessageBox::Yes
                                                             : QMessageBox::No;
            QAbstractButton* b = box.addButton(sb);
            codes[b] = code;
            if (code == def)
                box.setDefaultButton(static_cast<QPushButton*>(b));
            // Esc and the window's close button answer Cancel, or OK where that is the sole
            // button.
            if (code == IDCANCEL || (code == IDOK && BoxButtons(r.type).size() == 1))
                box.setEscapeButton(b);
        }
        // A termination request ends the box with its answer.
        bool terminated = false;
        plat::TerminationWatch watch([&] {
            terminated = true;
            box.done(0);
        });
        box.exec();
        // Looked at first: done(0) closed the box without a click, and the request already carries
        // the answer for this case.
        if (terminated)
            return r.onTermination;
        auto it = codes.find(box.clickedButton());
        if (it != codes.end())
            return it->second;
        // Closed without a button: Cancel when there is one, else the default.
        for (int c : BoxButtons(r.type))
            if (c == IDCANCEL)
                return IDCANCEL;
        return def;
    }

    std::optional<int> AnswerDialog(QDialog&, int) override { return std::nullopt; }

    // Files and folders count as accepted when a path came back; the colour, page set-up and print
    // cases have no path, so they set ok themselves and return early.
    ChooserResult Choose(const ChooserRequest& r) override {
        ChooserResult out;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return out;
        QWidget* owner = PromptOwner();
        // A termination request cancels the chooser that is open; a Save
        // chooser takes its proposal.
        bool terminated = false;
        plat::TerminationWatch watch([&terminated] {
            terminated = true;
            // The static choosers below give no dialog object to close, so the one on top is
            // looked up. reject() makes it return as if cancelled.
            if (QWidget* w = QApplication::activeModalWidget()) {
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
                else
                    w->close();
            }
        });
        switch (r.kind) {
        case ChooserKind::FileOpen: {
            if (r.allowMultiple) {
                const QStringList files = QFileDialog::getOpenFileNames(owner, qs(r.title), qs(r.initialPath),
                                                                        toQtFilter(r.filter));
                for (const auto& f : files)
                    out.paths.push_back(f.toStdString());
            } else {
                const QString f = QFileDialog::getOpenFileName(owner, qs(r.title), qs(r.initialPath),
                                                               toQtFilter(r.filter));
                if (!f.isEmpty())
                    out.paths.push_back(f.toStdString());
            }
            break;
        }
        case ChooserKind::FileSave: {
            // A dialog object rather than a static call, because the default suffix can be set
            // only on an object.
            QFileDialog dlg(owner, qs(r.title), qs(r.initialPath), toQtFilter(r.filter));
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setDefaultSuffix(qs(r.defaultExt));
            // An accepted file wins; a termination falls back on the proposal with its extension,
            // but without an initial path the chooser counts as cancelled.
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
                out.paths.push_back(dlg.selectedFiles().first().toStdString());
            else if (terminated && !r.initialPath.empty())
                out.paths.push_back(ProposedSaveFile(r));
            break;
        }
        case ChooserKind::Folder: {
            const QString d = QFileDialog::getExistingDirectory(owner, qs(r.title), qs(r.initialPath));
            if (!d.isEmpty())
                out.paths.push_back(d.toStdString());
            break;
        }
        case ChooserKind::Colour: {
            const QColor c = QColorDialog::getColor(
                QColor(GetRValue(r.colour), GetGValue(r.colour), GetBValue(r.colour)), owner, qs(r.title));
            if (c.isValid()) {
                out.ok = true;
                out.colour = RGB(c.red(), c.green(), c.blue());
            }
            return out;
        }
        case ChooserKind::PageSetup: {
            static QPrinter shared(QPrinter::HighResolution);
            QPageSetupDialog dlg(r.printer ? r.printer : &shared, owner);
            out.ok = dlg.exec() == QDialog::Accepted;
            return out;
        }
        case ChooserKind::Print: {
            if (!r.printer)
                return out;
            QPrintDialog dlg(r.printer, owner);
            out.ok = dlg.exec() == QDialog::Accepted;
            return out;
        }
        }
        out.ok = !out.paths.empty();
        return out;
    }

    void Beep(UINT) override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    }

    bool CtrlHeld() override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    }
};

// ---------------------------------------------------------------------------
// Environment and the backend in force

struct PromptEnv {
    // Guards the other fields; readEnvironment() expects it to be held.
    std::mutex m;
    bool read = false;
    // Set when a script is named, and then it answers instead of QtBackend.
    std::unique_ptr<ScriptedBackend> unattended;
    std::string boxLog;
    bool ctrlHeld = false;
    std::string title;
};

PromptEnv& env() {
    static PromptEnv e;
    return e;
}

std::atomic<PromptBackend*> g_installed{nullptr};

// Does its work once, until ResetPromptEnvironment() clears the read flag. The caller holds e.m.
void readEnvironment(PromptEnv& e) {
    if (e.read)
        return;
    e.read = true;
    const char* script = std::getenv("CORVANE_UNATTENDED");
    if (script && *script) {
        // Stays in force even when the script cannot be read: with an empty queue, boxes take
        // their defaults, and dialogs and choosers are cancelled.
        e.unattended = std::make_unique<ScriptedBackend>();
        std::string error;
        if (!e.unattended->LoadScriptFile(script, &error))
            std::fprintf(stderr, "CORVANE_UNATTENDED: %s\n", error.c_str());
    }
    const char* log = std::getenv("CORVANE_BOX_LOG");
    e.boxLog = log ? log : "";
    const char* ctrl = std::getenv("CORVANE_CTRL_HELD");
    e.ctrlHeld = ctrl && std::string(ctrl) == "1";
}

QtBackend& qtBackend() {
    static QtBackend b;
    return b;
}

// Keeps a record on one line and leaves tabs free to be separators. CR LF counts as one line
// break, and so does a lone CR or LF.
std::string escapeForLog(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r') {
            out += "\\n";
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

// The thread that asked for the prompt being answered on this thread.
thread_local std::thread::id t_asker;

// Runs `fn` on the GUI thread and waits for it when called from a worker.
// The worker never waits for a GUI thread that cannot answer: one blocked in
// a wait for workers (perhaps this one), one whose event loop has ended. Then
// `fallback` answers at once, on the worker.
template <class F, class G>
auto onGuiThread(F fn, G fallback) -> decltype(fn()) {
    using R = decltype(fn());
    // Without an application, or on the GUI thread, fn runs directly; queueing and waiting there
    // would block the very thread that has to answer.
    auto* app = QCoreApplication::instance();
    if (!app || IsGuiThread())
        return fn();
    // Queued goes to Running on the GUI side or to Withdrawn on the worker's, both under m, so
    // just one of the two gives the answer.
    struct Request {
        std::mutex m;
        std::condition_variable cv;
        enum { Queued, Running, Done, Withdrawn } state = Queued;
    };
    // Shared, because the queued call may run after a withdrawn worker has returned; it then finds
    // Withdrawn and touches nothing of that stack.
    auto req = std::make_shared<Request>();
    // Needs a type that can be made empty and then assigned, which is why a caller with nothing to
    // return gives back 0.
    R result{};
    // The GUI side touches `fn` and `result` (on this stack) only after it has
    // claimed the request, and a claimed request is always waited for.
    QMetaObject::invokeMethod(
        app,
        [req, &fn, &result, asker = std::this_thread::get_id()] {
            {
                std::lock_guard lock(req->m);
                if (req->state != Request::Queued)
                    return;
                req->state = Request::Running;
            }
            // Saved and put back, since an open box runs an event loop that may start another
            // worker's request inside this one.
            const std::thread::id outer = std::exchange(t_asker, asker);
            result = fn();
            t_asker = outer;
            std::lock_guard lock(req->m);
            req->state = Request::Done;
            req->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(req->m);
    for (;;) {
        // The wait wakes every 10 ms because nothing signals cv when the GUI thread becomes
        // unavailable.
        if (req->cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return req->state == Request::Done; }))
            return result;
        // A running request is waited for however long it takes, since fn uses this stack.
        if (req->state == Request::Queued && GuiThreadUnavailable()) {
            req->state = Request::Withdrawn;
            lock.unlock();
            return fallback();
        }
    }
}

}  // namespace

// An installed backend comes first, then the environment's script, then Qt. The installed one is
// read without the mutex, hence the atomic pointer.
PromptBackend& Prompts() {
    if (PromptBackend* b = g_installed.load())
        return *b;
    PromptEnv& e = env();
    std::lock_guard lock(e.m);
    readEnvironment(e);
    if (e.unattended)
        return *e.unattended;
    return qtBackend();
}

// The caller keeps b alive while it is in force; null goes back to the environment's choice.
void SetPromptBackend(PromptBackend* b) { g_installed.store(b); }

// Reads the variables again and starts a named script from its first line. The old scripted
// backend is destroyed, so a reference from Prompts() must not be kept across this call. An
// installed backend and the title are untouched.
void ResetPromptEnvironment() {
    PromptEnv& e = env();
    std::lock_guard lock(e.m);
    e.read = false;
    e.unattended.reset();
    readEnvironment(e);
}

void SetProgramTitle(const std::string& title) {
    std::lock_guard lock(env().m);
    env().title = title;
}

std::string ProgramTitle() {
    {
        std::lock_guard lock(env().m);
        if (!env().title.empty())
            return env().title;
    }
    auto* app = QCoreApplication::instance();
    return app ? app->applicationName().toStdString() : std::string();
}

// Appends one line of caption, text and answer, parted by tabs, plus the held text if there is
// some. The mutex is kept during the write, so lines from several threads do not mix; a caller
// must not hold it.
void LogPrompt(const std::string& caption, const std::string& text, int answer, const std::string& holds) {
    PromptEnv& e = env();
    std::lock_guard lock(e.m);
    readEnvironment(e);
    if (e.boxLog.empty())
        return;
    std::ofstream out(e.boxLog, std::ios::app | std::ios::binary);
    out << escapeForLog(caption) << '\t' << escapeForLog(text) << '\t' << AnswerName(answer);
    if (!holds.empty())
        out << "\tHOLDS " << escapeForLog(holds);
    out << '\n';
}

namespace {
// Set and asked on the GUI thread only.
std::function<std::string()> g_boxHoldCheck;
}  // namespace

void SetBoxHoldCheck(std::function<std::string()> check) { g_boxHoldCheck = std::move(check); }

// Off the GUI thread the answer is empty and g_boxHoldCheck is not touched, so it needs no lock.
std::string AskBoxHoldCheck() { return IsGuiThread() && g_boxHoldCheck ? g_boxHoldCheck() : std::string(); }

// The text travels on the dialog itself as a property, so that ScriptedBackend::AnswerDialog() can
// record it through DialogHolds(), which gives an empty string when none was noted.
void NoteDialogHolds(QDialog& dlg, const std::string& holds) {
    dlg.setProperty("corvanePromptHolds", QString::fromStdString(holds));
}

std::string DialogHolds(const QDialog& dlg) { return dlg.property("corvanePromptHolds").toString().toStdString(); }

// Answers a box that is not shown: prints it to stderr, logs it and marks the answer as a
// termination's. That mark also keeps later save questions from being shown.
int AnswerWhileEnding(const std::string& text, const std::string& caption, UINT type, const std::string& holds) {
    const std::string shownCaption = caption.empty() ? ProgramTitle() : caption;
    const int answer = TerminationAnswer(type);
    std::fprintf(stderr, "%s: %s [not shown: the program is ending; %s taken]\n", shownCaption.c_str(), text.c_str(),
                 AnswerName(answer).c_str());
    LogPrompt(shownCaption, text, answer, holds);
    noteAnswer(true);
    return answer;
}

// A box ends in one of three ways: unshown because the program is ending, with the termination
// answer; unshown because the GUI thread cannot serve a worker, with the default button; or
// answered by the backend. The two unshown answers can differ: an MB_YESNO box gives No in the
// first case but Yes in the second, unless its type makes No the default. All three are logged.
int MessageBox(const std::string& text, const std::string& caption, UINT type) {
    BoxRequest r{text, caption.empty() ? ProgramTitle() : caption, type, {}};
    r.onTermination = TerminationAnswer(type);
    r.holds = AskBoxHoldCheck();
    if (unshownAfterTermination(askedOnceAfterTermination(type)))
        return AnswerWhileEnding(r.text, r.caption, type, r.holds);
    PromptBackend& b = Prompts();
    auto unshown = [&] {
        // Nobody can see it: the worker must not hang, so the default button answers.
        const int answer = BoxDefaultAnswer(r.type);
        std::fprintf(stderr, "%s: %s [not shown: the window thread cannot answer now; %s taken]\n",
                     r.caption.c_str(), r.text.c_str(), AnswerName(answer).c_str());
        return answer;
    };
    // A request that came while the box was open ended it with its answer.
    const int requestsBefore = plat::TerminationCount();
    const int answer = b.ThreadSafe() ? b.ShowBox(r) : onGuiThread([&] { return b.ShowBox(r); }, unshown);
    noteAnswer(plat::TerminationCount() != requestsBefore);
    LogPrompt(r.caption, r.text, answer, r.holds);
    return answer;
}

int AfxMessageBox(const std::string& text, UINT type) { return MessageBox(text, {}, type); }

int AfxMessageBox(int stringId, UINT type) { return MessageBox(LoadString(stringId), {}, type); }

ChooserResult ShowChooser(const ChooserRequest& asked) {
    ChooserRequest r = asked;
    r.holds = AskBoxHoldCheck();
    // After a termination request only a Save chooser may still be shown
    // (a person's Yes to the save question opens it), until a further
    // request; after a termination's Yes it takes its proposal unshown.
    const bool save = r.kind == ChooserKind::FileSave;
    if (unshownAfterTermination(save)) {
        ChooserResult res;
        if (save && !r.initialPath.empty()) {
            res.ok = true;
            res.paths.push_back(ProposedSaveFile(r));
        }
        std::fprintf(stderr, "%s: chooser not shown: the program is ending; %s\n", r.title.c_str(),
                     res.ok ? ("\"" + res.paths.front() + "\" taken").c_str() : "cancelled");
        // Logged whether something is held or not, unlike a chooser that was shown.
        LogPrompt(r.title, res.ok ? res.paths.front() : std::string(), res.ok ? IDOK : IDCANCEL, r.holds);
        noteAnswer(true);
        return res;
    }
    PromptBackend& b = Prompts();
    const int requestsBefore = plat::TerminationCount();
    ChooserResult res = b.ThreadSafe() ? b.Choose(r) : onGuiThread([&] { return b.Choose(r); }, [&] {
        std::fprintf(stderr, "%s: chooser not shown: the window thread cannot answer now; cancelled\n",
                     r.title.c_str());
        return ChooserResult{};
    });
    noteAnswer(plat::TerminationCount() != requestsBefore);
    // A chooser goes into the box log only when it held a unit.
    if (!r.holds.empty())
        LogPrompt(r.title, res.ok && !res.paths.empty() ? res.paths.front() : std::string(), res.ok ? IDOK : IDCANCEL,
                  r.holds);
    return res;
}

std::vector<std::string> ChooseOpenFiles(const std::string& title, const std::string& filter,
                                         const std::string& initialPath) {
    ChooserRequest r{ChooserKind::FileOpen, title, initialPath, filter, {}};
    r.allowMultiple = true;
    const ChooserResult res = ShowChooser(r);
    return res.ok ? res.paths : std::vector<std::string>{};
}

std::optional<std::string> ChooseOpenFile(const std::string& title, const std::string& filter,
                                          const std::string& initialPath, const std::string& defaultExt) {
    const ChooserResult res = ShowChooser({ChooserKind::FileOpen, title, initialPath, filter, defaultExt});
    if (!res.ok || res.paths.empty())
        return std::nullopt;
    return res.paths.front();
}

std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& filter,
                                          const std::string& initialPath, const std::string& defaultExt) {
    const ChooserResult res = ShowChooser({ChooserKind::FileSave, title, initialPath, filter, defaultExt});
    if (!res.ok || res.paths.empty())
        return std::nullopt;
    return res.paths.front();
}

std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initialPath) {
    ChooserRequest r;
    r.kind = ChooserKind::Folder;
    r.title = title;
    r.initialPath = initialPath;
    const ChooserResult res = ShowChooser(r);
    if (!res.ok || res.paths.empty())
        return std::nullopt;
    return res.paths.front();
}

std::optional<COLORREF> ChooseColour(COLORREF initial) {
    ChooserRequest r;
    r.kind = ChooserKind::Colour;
    r.colour = initial;
    const ChooserResult res = ShowChooser(r);
    if (!res.ok)
        return std::nullopt;
    return res.colour;
}

bool PrintDialog(QPrinter& printer) {
    ChooserRequest r;
    r.kind = ChooserKind::Print;
    r.title = "Print";
    r.printer = &printer;
    const ChooserResult res = ShowChooser(r);
    if (res.ok && !res.paths.empty()) {
        // A scripted answer names a PDF file to print into.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(res.paths.front()));
    }
    return res.ok;
}

void Beep(int frequencyHz, int durationMs) {
    // The frequency travels in the type: the top bit marks it, the low 16 bits hold the hertz. 800
    // gives 0x80000320, and 40000 is held at 32767.
    MessageBeep(0x80000000u | (UINT(std::clamp(frequencyHz, 0, 32767)) & 0xFFFF));
    (void)durationMs;
}

// The lambdas return 0 because onGuiThread() needs a result; when the GUI thread cannot serve a
// worker, the beep is dropped.
void MessageBeep(UINT type) {
    PromptBackend& b = Prompts();
    if (b.ThreadSafe())
        b.Beep(type);
    else
        onGuiThread([&] { b.Beep(type); return 0; }, [] { return 0; });
}

bool IsCtrlHeld() {
    {
        // The lock ends with this block, because Prompts() takes the same mutex and would deadlock
        // under it.
        PromptEnv& e = env();
        std::lock_guard lock(e.m);
        readEnvironment(e);
        if (e.ctrlHeld)
            return true;
    }
    PromptBackend& b = Prompts();
    return b.ThreadSafe() ? b.CtrlHeld() : onGuiThread([&] { return b.CtrlHeld(); }, [] { return false; });
}

// ---------------------------------------------------------------------------
// Scripted backend

ScriptedBackend::ScriptedBackend() = default;

// Adds to the end of the one queue that boxes, dialogs and choosers share, so answers must be
// pushed in the order the prompts will come.
void ScriptedBackend::PushAnswer(int code) {
    std::lock_guard lock(m_);
    queue_.push_back({code, {}, {}, {}});
}

// Meant for a dialog; a box or chooser that reaches it still uses it up, and takes its default or
// is cancelled.
void ScriptedBackend::PushDialogAction(DialogAction action) {
    std::lock_guard lock(m_);
    queue_.push_back({0, std::move(action), {}, {}});
}

void ScriptedBackend::PushChooserAnswer(ChooserResult r) {
    std::lock_guard lock(m_);
    queue_.push_back({r.ok ? IDOK : IDCANCEL, {}, std::move(r), {}});
}

// Adds one answer per line: a word, then optionally a space and a path. "OK /tmp/a b.txt" gives
// IDOK with the path "/tmp/a b.txt", as only the first space splits. Blank lines are skipped and
// use up no answer.
bool ScriptedBackend::LoadScriptFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNo = 0;
    bool good = true;
    while (std::getline(in, line)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        const int code = ParseAnswer(word);
        if (code == 0) {
            // A bad line answers nothing; the rest of the script still applies.
            if (error && good)
                *error = path + ":" + std::to_string(lineNo) + ": unknown answer \"" + word + "\"";
            good = false;
            continue;
        }
        std::lock_guard lock(m_);
        Answer a{code, {}, {}, {}};
        if (space != std::string::npos)
            a.path = line.substr(space + 1);
        queue_.push_back(std::move(a));
    }
    return good;
}

// Hands out each entry once by moving next_ on; used entries stay in the queue, so the queue's
// size less next_ is what is left.
std::optional<ScriptedBackend::Answer> ScriptedBackend::take() {
    std::lock_guard lock(m_);
    if (next_ >= queue_.size())
        return std::nullopt;
    return queue_[next_++];
}

// For a prompt brought over from a worker, t_asker names that worker; otherwise the current thread
// asked. The onGuiThread field tells where the answer was given, not where it was asked for.
void ScriptedBackend::record(PromptRecord r) {
    r.thread = t_asker != std::thread::id() ? t_asker : std::this_thread::get_id();
    r.onGuiThread = IsGuiThread();
    std::lock_guard lock(m_);
    // Kept twice, because ClearRecords() empties records_ and leaves held_.
    if (!r.holds.empty())
        held_.push_back(r);
    records_.push_back(std::move(r));
}

std::vector<PromptRecord> ScriptedBackend::HeldBoxes() const {
    std::lock_guard lock(m_);
    return held_;
}

std::vector<PromptRecord> ScriptedBackend::Records() const {
    std::lock_guard lock(m_);
    return records_;
}

void ScriptedBackend::ClearRecords() {
    std::lock_guard lock(m_);
    records_.clear();
}

std::size_t ScriptedBackend::PendingAnswers() const {
    std::lock_guard lock(m_);
    return queue_.size() - next_;
}

// An answer that is not a button of this box is used up but ignored: YES for an OK box gives the
// default, OK.
int ScriptedBackend::ShowBox(const BoxRequest& r) {
    int answer = BoxDefaultAnswer(r.type);
    if (auto a = take(); a && !a->action) {
        const auto buttons = BoxButtons(r.type);
        if (std::find(buttons.begin(), buttons.end(), a->code) != buttons.end())
            answer = a->code;
    }
    PromptRecord rec;
    rec.kind = PromptRecord::Kind::Box;
    rec.caption = r.caption;
    rec.text = r.text;
    rec.type = r.type;
    rec.answer = answer;
    rec.holds = r.holds;
    record(rec);
    return answer;
}

// Without an entry the dialog ends with Cancel. An action works on the dialog, and its return
// value is the end code.
std::optional<int> ScriptedBackend::AnswerDialog(QDialog& dlg, int templateId) {
    int answer = IDCANCEL;
    if (auto a = take()) {
        if (a->action) {
            answer = a->action(dlg);
        } else if (a->code > 0) {
            answer = a->code;   // OK, Cancel, or the dialog's own end code
            // "OK click=1564,2555": the dialog's buttons of these control ids
            // are clicked first, in order, as an operator would.
            if (a->path.rfind("click=", 0) == 0) {
                // The 6 skips "click=". With "1564,2555" the children ctrl_1564 and ctrl_2555 are
                // clicked in turn; an id with no button is passed over.
                std::stringstream ids(a->path.substr(6));
                for (std::string id; std::getline(ids, id, ',');)
                    if (auto* b = dlg.findChild<QAbstractButton*>(QString::fromStdString("ctrl_" + id)))
                        b->click();
            }
        }
    }
    PromptRecord rec;
    rec.kind = PromptRecord::Kind::Dialog;
    rec.caption = dlg.windowTitle().toStdString();
    rec.text = std::to_string(templateId);
    rec.dialogId = templateId;
    rec.answer = answer;
    rec.holds = DialogHolds(dlg);
    record(rec);
    return answer;
}

// A pushed result is returned as it is. Otherwise OK or YES accepts the proposal, and another code
// or an empty queue cancels.
ChooserResult ScriptedBackend::Choose(const ChooserRequest& r) {
    ChooserResult res;
    if (auto a = take()) {
        if (a->chooser) {
            res = *a->chooser;
        } else if (a->code == IDOK || a->code == IDYES) {
            res.ok = true;
            res.colour = r.colour;
            // "OK <path>" names the chosen file or folder; plain OK takes the proposal.
            const std::string path = !a->path.empty() ? a->path : r.initialPath;
            // A path here means printing into a PDF file, so the proposal is not taken for one;
            // plain OK leaves the printer's output alone.
            if (r.kind == ChooserKind::Print) {
                if (!a->path.empty())
                    res.paths.push_back(a->path);
            } else if (r.kind != ChooserKind::Colour && r.kind != ChooserKind::PageSetup) {
                if (path.empty())
                    res.ok = false;
                else if (r.kind == ChooserKind::FileSave)
                    res.paths.push_back(withDefaultExtension(path, r.defaultExt));
                else
                    res.paths.push_back(path);
            }
        }
    }
    PromptRecord rec;
    rec.kind = PromptRecord::Kind::Chooser;
    rec.caption = r.title;
    rec.text = res.paths.empty() ? std::string() : res.paths.front();
    rec.answer = res.ok ? IDOK : IDCANCEL;
    rec.holds = r.holds;
    record(rec);
    return res;
}

// Makes no sound and takes no answer from the queue; the type, with a frequency if the free Beep()
// packed one, is there for a test to read.
void ScriptedBackend::Beep(UINT type) {
    PromptRecord rec;
    rec.kind = PromptRecord::Kind::Beep;
    rec.type = type;
    record(rec);
}

}  // namespace plat::ui
