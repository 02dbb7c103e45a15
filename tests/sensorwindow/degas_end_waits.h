#pragma once
// The waits of a degas's end are awaited on the program's clock: this one
// is the test's, and pass() lets them run.
#include "platform/core/clock.h"
#include "platform/ui/messages.h"

namespace sensorwindowtest {

struct DegasEndWaits {
    DegasEndWaits() { plat::setClock(&clock); }
    ~DegasEndWaits() { plat::setClock(nullptr); }
    DegasEndWaits(const DegasEndWaits&) = delete;
    DegasEndWaits& operator=(const DegasEndWaits&) = delete;
    void pass() {
        for (int i = 0; i < 10; ++i) {
            clock.advance(1000);
            plat::ui::FireDueTimers();
        }
    }
    plat::ManualClock clock;
};

}  // namespace sensorwindowtest
