#include "sensorwindow/prompt_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>

#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/sensor_steps.h"

namespace sensorwindow {
namespace {

// A prompt without a window of its own goes with the application.
QObject* contextOr(QObject* context) { return context ? context : QCoreApplication::instance(); }

}  // namespace

PromptGate& PromptGate::Instance() {
    static PromptGate gate;
    return gate;
}

std::string PromptGate::WouldHold() const {
    if (app_)
        return BoxWouldHoldSensor(*app_);
    // Without the units' states every step under way is taken to hold its
    // unit: the prompt waits rather than risk it.
    if (const int n = SensorWithStepUnderWay())
        return "sensor " + std::to_string(n) + " has a reply or timer step under way";
    return {};
}

void PromptGate::show(const std::function<void()>& ask) {
    ++shown_;
    ask();
}

void PromptGate::Ask(QObject* context, std::function<void()> ask) {
    if (!ask)
        return;
    if (WouldHold().empty()) {
        show(ask);
        return;
    }
    ++deferred_;
    RunAfterSensorSteps(contextOr(context), [this, ask = std::move(ask)] { show(ask); });
}

void PromptGate::AskAfterSteps(QObject* context, std::function<void()> ask) {
    if (!ask)
        return;
    if (SensorWithStepUnderWay() != 0)
        ++deferred_;
    RunAfterSensorSteps(contextOr(context), [this, ask = std::move(ask)] { show(ask); });
}

void PromptGate::Post(QObject* context, std::function<void()> ask) {
    QCoreApplication* qapp = QCoreApplication::instance();
    if (!ask || !qapp)
        return;
    QObject* target = contextOr(context);
    // Queued even on the window thread: the poster may be inside a step
    // or hold a lock the prompt's message loop would need. A queued call
    // whose target is deleted first is dropped with it.
    QMetaObject::invokeMethod(
        target, [this, target, ask = std::move(ask)]() mutable { Ask(target, std::move(ask)); },
        Qt::QueuedConnection);
}

void PromptGate::Box(QObject* context, const std::string& text, const std::string& caption, unsigned style,
                     std::function<void(int answer)> then) {
    Ask(context, [text, caption, style, then = std::move(then)] {
        const int answer = plat::ui::MessageBox(text, caption, style);
        if (then)
            then(answer);
    });
}

void PromptGate::BoxAfterSteps(QObject* context, const std::string& text, const std::string& caption,
                               unsigned style) {
    AskAfterSteps(context, [text, caption, style] { plat::ui::MessageBox(text, caption, style); });
}

void PromptGate::PostBox(const std::string& text, const std::string& caption, unsigned style) {
    Post(nullptr, [text, caption, style] { plat::ui::MessageBox(text, caption, style); });
}

}  // namespace sensorwindow

namespace sensorwindow {

void PromptGate::Tell(const std::string& text, const std::string& caption, unsigned style) {
    if (plat::ui::IsGuiThread())
        Box(nullptr, text, caption, style);
    else
        PostBox(text, caption, style);
}

}  // namespace sensorwindow
