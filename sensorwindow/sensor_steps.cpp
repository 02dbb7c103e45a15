#include "sensorwindow/sensor_steps.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <array>
#include <utility>
#include <vector>

#include "app/varnix_app.h"

namespace sensorwindow {
namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> f;
};

std::array<int, 33> g_depth{};
int g_total = 0;
std::vector<Waiting> g_waiting;
bool g_flushPosted = false;

void flush();

void postFlush() {
    if (g_flushPosted || g_waiting.empty() || g_total > 0 || !QCoreApplication::instance())
        return;
    g_flushPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        g_flushPosted = false;
        flush();
    });
}

void flush() {
    // A step that began since (a nested message loop) takes the flush with
    // its own end.
    if (g_total > 0)
        return;
    std::vector<Waiting> now;
    now.swap(g_waiting);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (g_total > 0) {
            // A box before it ran a message loop that is inside a step now:
            // the rest wait again, ahead of what was asked meanwhile.
            g_waiting.insert(g_waiting.begin(), std::make_move_iterator(now.begin() + std::ptrdiff_t(i)),
                             std::make_move_iterator(now.end()));
            return;
        }
        if (now[i].context)
            now[i].f();
    }
}

bool valid(int sensor) { return sensor >= 1 && sensor <= 32; }

}  // namespace

SensorStep::SensorStep(int sensor) : sensor_(valid(sensor) ? sensor : 0) {
    if (sensor_ == 0)
        return;  // a data file's window polls nothing
    ++g_depth[std::size_t(sensor_)];
    ++g_total;
}

SensorStep::~SensorStep() {
    if (sensor_ == 0)
        return;
    --g_depth[std::size_t(sensor_)];
    --g_total;
    postFlush();
}

bool SensorStepUnderWay(int sensor) { return valid(sensor) && g_depth[std::size_t(sensor)] > 0; }

int SensorWithStepUnderWay(int after) {
    for (int n = after + 1; n <= 32; ++n)
        if (g_depth[std::size_t(n)] > 0)
            return n;
    return 0;
}

std::string BoxWouldHoldSensor(const CVarnixMVXApp& app) {
    for (int n = SensorWithStepUnderWay(); n != 0; n = SensorWithStepUnderWay(n)) {
        const SensorLinkState& st = app.Link[n];
        if (st.Measuring.load() && !st.StopRequested.load())
            return "sensor " + std::to_string(n) + " measures on while its reply or timer step is processed";
    }
    return {};
}

void RunAfterSensorSteps(QObject* context, std::function<void()> f) {
    g_waiting.push_back({QPointer<QObject>(context), std::move(f)});
    postFlush();
}

}  // namespace sensorwindow
