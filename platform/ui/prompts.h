#pragma once
// Everything that waits for a person goes through one service: message
// boxes, modal dialogs, file / folder / colour / page set-up choosers, beeps
// and the Ctrl key. A backend answers: the real one shows Qt windows; the
// scripted one records each request and answers from a script, for tests and
// for unattended runs:
//   CORVANE_UNATTENDED=<file>  answers, one per line (OK, CANCEL, YES, NO),
//                              taken in order by each box and modal dialog;
//                              when used up a box takes its default button
//                              and a dialog is cancelled; "OK click=<id>,..."
//                              clicks those buttons of a dialog before its OK.
//   CORVANE_BOX_LOG=<file>     appends "caption<TAB>text<TAB>answer" for every
//                              box and modal dialog (line breaks as \n; for a
//                              dialog the text is its template id); a box that
//                              held a measuring unit (SetBoxHoldCheck) gets a
//                              fourth field "HOLDS <what>".
//   CORVANE_CTRL_HELD=1        the Ctrl key reads as held.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui_types.h"

class QDialog;
class QPrinter;
class QWidget;

namespace plat::ui {

struct BoxRequest {
    std::string text;
    std::string caption;   // the program title when given empty
    UINT type = MB_OK;     // buttons | icon | default button | modality
    std::string holds;     // what the box keeps waiting (SetBoxHoldCheck); empty: nothing
    int onTermination = 0; // the answer a termination request gives it (TerminationAnswer)
};

enum class ChooserKind { FileOpen, FileSave, Folder, Colour, PageSetup, Print };

// Page set-up values: margins in thousandths of an inch (left, top, right,
// bottom, measured from the printable area's edges), the orientation and the
// paper (portrait width and height in millimetres).
struct PageSetupValues {
    Rect margins{1000, 1000, 1000, 1000};
    bool landscape = false;
    double paperWidthMm = 210.0;
    double paperHeightMm = 297.0;
    friend bool operator==(const PageSetupValues&, const PageSetupValues&) = default;
};

struct ChooserRequest {
    ChooserKind kind = ChooserKind::FileOpen;
    std::string title;
    std::string initialPath;     // folder or file
    std::string filter;          // "Data files (*.kzs)|*.kzs|All files (*.*)|*.*||"
    std::string defaultExt;      // without the dot
    COLORREF colour = 0;         // Colour: the initial colour
    bool allowMultiple = false;  // FileOpen
    QPrinter* printer = nullptr; // Print / PageSetup: the printer to set up (may be null)
    std::vector<COLORREF> customColours{};     // Colour: the 16 custom colours offered
    std::optional<PageSetupValues> page{};     // PageSetup: the values proposed
    std::string holds{};         // what the chooser keeps waiting (SetBoxHoldCheck); empty: nothing
};

// The proposed file of a Save chooser (its initial path with the default
// extension a typed name would get); what a termination request answers.
std::string ProposedSaveFile(const ChooserRequest& r);

struct ChooserResult {
    bool ok = false;
    std::vector<std::string> paths;  // file(s) or folder
    COLORREF colour = 0;
    std::vector<COLORREF> customColours{};     // Colour: the custom colours as left (empty: unchanged)
    std::optional<PageSetupValues> page{};     // PageSetup: the values chosen (none: as proposed)
};

// A termination request (SIGTERM, SIGINT, SIGHUP; plat::TerminationRequested)
// is an Exit nobody answers: a box, modal dialog or chooser that opens after
// one is not shown but written to the error stream and the box log with the
// answer below; one that is open when it arrives ends with that answer. The
// answer lets the close go on with the data kept and nothing started: OK; No
// to a Yes/No question; Cancel beside OK; Yes to the save question
// (Yes/No/Cancel), which may still be shown once, until a further request
// or until a termination has answered a prompt; a Save chooser takes its
// proposed name (also shown once, after a person's Yes; unshown after a
// termination's), other choosers and dialogs are cancelled.
int TerminationAnswer(UINT type);
// The one rule for a box the program does not show because it is ending
// (after a termination request, or from the close of the main window on):
// written to the error stream and the box log with TerminationAnswer's
// answer, which it returns.
int AnswerWhileEnding(const std::string& text, const std::string& caption, UINT type,
                      const std::string& holds = {});

// The buttons of a box type, in display order, and its default answer.
std::vector<int> BoxButtons(UINT type);
int BoxDefaultAnswer(UINT type);
// "OK", "CANCEL", "YES", "NO", or the number for other codes.
std::string AnswerName(int code);
// Parses an answer line; 0 when unknown.
int ParseAnswer(const std::string& word);

class PromptBackend {
public:
    virtual ~PromptBackend() = default;
    // Called on the GUI thread (a worker waits), or on the caller's thread
    // for a backend that says it is thread-safe.
    virtual int ShowBox(const BoxRequest& r) = 0;
    // How a modal dialog opening now is to be answered: nullopt lets a person
    // work it (the Qt backend); a code ends it (IDOK runs its OK path).
    // `dlg` (a Dialog or a PropertySheet) is shown and initialised; an
    // action may type into it first. `templateId` is 0 for a property sheet.
    virtual std::optional<int> AnswerDialog(QDialog& dlg, int templateId) = 0;
    virtual ChooserResult Choose(const ChooserRequest& r) = 0;
    virtual void Beep(UINT type) {}
    virtual bool CtrlHeld() = 0;
    virtual bool ThreadSafe() const { return false; }
};

// One recorded box or dialog.
struct PromptRecord {
    enum class Kind { Box, Dialog, Chooser, Beep } kind = Kind::Box;
    std::string caption;
    std::string text;          // box text; dialog: its template id
    UINT type = 0;             // box flags
    int dialogId = 0;
    int answer = 0;
    std::thread::id thread;    // the thread that asked
    bool onGuiThread = false;  // answered on the GUI thread
    std::string holds;         // box: what it kept waiting (BoxRequest::holds)
};

// Records every request and answers from a script (tests, unattended runs).
class ScriptedBackend final : public PromptBackend {
public:
    using DialogAction = std::function<int(QDialog&)>;
    ScriptedBackend();

    // Queue answers, taken in order by boxes and dialogs alike.
    void PushAnswer(int code);
    // A dialog answer that first works the open dialog (types, clicks) and
    // returns the code to end it with.
    void PushDialogAction(DialogAction action);
    void PushChooserAnswer(ChooserResult r);
    // Reads "OK", "CANCEL", "YES", "NO" lines ("OK <path>" answers a chooser,
    // "OK click=<id>,<id>" clicks a dialog's buttons first); false on a bad line.
    bool LoadScriptFile(const std::string& path, std::string* error = nullptr);
    void SetCtrlHeld(bool held) { ctrlHeld_ = held; }

    std::vector<PromptRecord> Records() const;
    void ClearRecords();
    // The boxes that held a measuring unit (PromptRecord::holds), kept
    // through ClearRecords.
    std::vector<PromptRecord> HeldBoxes() const;
    std::size_t PendingAnswers() const;

    int ShowBox(const BoxRequest& r) override;
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override;
    ChooserResult Choose(const ChooserRequest& r) override;
    void Beep(UINT type) override;
    bool CtrlHeld() override { return ctrlHeld_; }
    // Answers on the GUI thread like the real windows, so a worker's box
    // takes the same path (and waits the same way) as in the program.

private:
    struct Answer {
        int code = 0;
        DialogAction action;
        std::optional<ChooserResult> chooser;
        std::string path;
    };
    std::optional<Answer> take();
    void record(PromptRecord r);

    mutable std::mutex m_;
    std::vector<Answer> queue_;
    std::size_t next_ = 0;
    std::vector<PromptRecord> records_;
    std::vector<PromptRecord> held_;
    bool ctrlHeld_ = false;
};

// The backend in force: the one installed, else the scripted one when
// CORVANE_UNATTENDED is set, else the Qt one.
PromptBackend& Prompts();
// Installs `b` (not owned); nullptr returns to the environment's choice.
void SetPromptBackend(PromptBackend* b);
// Re-reads CORVANE_UNATTENDED / CORVANE_BOX_LOG / CORVANE_CTRL_HELD (tests).
void ResetPromptEnvironment();

// The title used as caption when none is given (the program's name).
void SetProgramTitle(const std::string& title);
std::string ProgramTitle();

// The message box: IDOK, IDCANCEL, IDYES or IDNO. Any thread; a worker waits
// while the box is shown on the GUI thread.
int MessageBox(const std::string& text, const std::string& caption = {}, UINT type = MB_OK);
// The same with the program title as caption.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
// Text from the string table.
int AfxMessageBox(int stringId, UINT type = MB_OK);

std::optional<std::string> ChooseOpenFile(const std::string& title, const std::string& filter,
                                          const std::string& initialPath = {},
                                          const std::string& defaultExt = {});
std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& filter,
                                          const std::string& initialPath = {},
                                          const std::string& defaultExt = {});
// Several existing files at once; empty when cancelled.
std::vector<std::string> ChooseOpenFiles(const std::string& title, const std::string& filter,
                                         const std::string& initialPath = {});
std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initialPath = {});
std::optional<COLORREF> ChooseColour(COLORREF initial);

// The printer dialog for `printer`; false when cancelled. Answered by the
// script like any box ("OK <file.pdf>" prints into that PDF file).
bool PrintDialog(QPrinter& printer);

void MessageBeep(UINT type = MB_OK);
// A tone of `frequencyHz` for `durationMs` (the system beep here); recorded by the scripted backend.
void Beep(int frequencyHz, int durationMs);
// Ctrl currently held (GetKeyState(VK_CONTROL) < 0).
bool IsCtrlHeld();

// The window a box, chooser or small dialog shown now belongs to: the active
// window, but never a splash picture, which closes on its own timer and
// would take the box with it; its owner (the main window) takes its place.
// Null when no window is active. GUI thread only.
QWidget* PromptOwner();

// Writes one box-log line when CORVANE_BOX_LOG is set (used by the dialogs).
void LogPrompt(const std::string& caption, const std::string& text, int answer, const std::string& holds = {});

// What a box opening now would keep waiting, as the program sees it: a short
// text naming a unit that still measures while its data reply is being
// processed (the box would hold its requests), empty when none. Asked on the
// GUI thread as each message box opens; the box is shown all the same, and
// the text goes with it into the records and the box log. Null removes it.
void SetBoxHoldCheck(std::function<std::string()> check);
// The hold check's text for a prompt opening now: every kind asks it (boxes,
// modal dialogs, property sheets, choosers). Empty off the GUI thread or
// without a check.
std::string AskBoxHoldCheck();
// A modal dialog or property sheet notes what it holds as it opens, for the
// backend answering it and the box log.
void NoteDialogHolds(QDialog& dlg, const std::string& holds);
std::string DialogHolds(const QDialog& dlg);
// Every chooser opens through here (file, folder, colour, print, page set-up):
// the termination rule, the hold check and the backend in force.
ChooserResult ShowChooser(const ChooserRequest& r);

}  // namespace plat::ui
