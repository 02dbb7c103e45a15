#pragma once
// The one way a report reaches a person: a box, question or dialog that a
// run, a reply, a timer step or a link (PLC, host line, host data link)
// has to tell, as opposed to one a person's own command opens. The gate
// lives on the window thread and knows the sensor steps under way (the
// reply handlers and timer steps, SensorStep) and, through the units'
// links, which of those units still measure. A prompt opens at once only
// when no unit would wait for it; otherwise it waits until the steps have
// returned, so nothing inside a step waits for a person, and a box posted
// from another thread is never opened inside a step's exchange.
#include <functional>
#include <string>

class QObject;
class CVarnixMVXApp;

namespace sensorwindow {

class PromptGate {
public:
    // The gate of the program (one per process).
    static PromptGate& Instance();

    // The units whose measuring the gate weighs (installed by the program;
    // null: any step under way counts as holding its unit).
    void Watch(const CVarnixMVXApp* app) { app_ = app; }

    // What a prompt opening now would keep waiting, named in a short text;
    // empty when nothing. Window thread.
    std::string WouldHold() const;

    // Window thread. `ask` runs now when no unit would wait, else once no
    // step is under way; dropped when `context` (null: the application) is
    // gone by then.
    void Ask(QObject* context, std::function<void()> ask);
    // Window thread. `ask` runs behind the step or tick under way (and any
    // other), on a later pass of the event loop: for a report made inside
    // a step that must not open inside it whatever the units do.
    void AskAfterSteps(QObject* context, std::function<void()> ask);
    // Any thread. `ask` is handed to the window thread, where it goes
    // through Ask; dropped when `context` (null: the application) is gone
    // by then.
    void Post(QObject* context, std::function<void()> ask);

    // The box forms of the above; `then` gets the answer.
    void Box(QObject* context, const std::string& text, const std::string& caption, unsigned style,
             std::function<void(int answer)> then = {});
    void BoxAfterSteps(QObject* context, const std::string& text, const std::string& caption, unsigned style);
    // Any thread: an OK box (no caption: the program's title), always
    // queued to the window thread.
    void PostBox(const std::string& text, const std::string& caption = {}, unsigned style = 0);
    // Any thread: a box nobody waits for the answer of; on the window
    // thread through Box, from another thread posted.
    void Tell(const std::string& text, const std::string& caption = {}, unsigned style = 0);

    // The prompts shown by the gate so far, and those of them that had to
    // wait for the steps (for the log of the program and the tests).
    long Shown() const { return shown_; }
    long Deferred() const { return deferred_; }

private:
    PromptGate() = default;
    void show(const std::function<void()>& ask);
    const CVarnixMVXApp* app_ = nullptr;
    long shown_ = 0;
    long deferred_ = 0;
};

}  // namespace sensorwindow
