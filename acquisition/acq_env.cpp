#include "acquisition/acq_env.h"

#include "document/varnix_doc.h"
#include "platform/core/clock.h"

namespace acq {
namespace {
AcqWindow g_window;
AcqView g_view;
AcqPlant g_plant;
AcqFiles g_files;
AcqSteps g_steps;
AcqHost g_host;
}  // namespace

void AcqFiles::resetForNewMeasurement(CVarnixMVXDoc& doc) { doc.ResetForNewMeasurement(); }
std::string AcqFiles::autoSaveWhenFull(CVarnixMVXDoc& doc) { return doc.AutoSaveWhenFull(); }
std::string AcqFiles::autoSaveMeasurement(CVarnixMVXDoc& doc) { return doc.AutoSaveRecordsQuietly(); }
std::string AcqFiles::autoSaveAnalogSweep(CVarnixMVXDoc& doc) { return doc.AutoSaveAnalogSweep(); }
bool AcqFiles::allocateRecord(CVarnixMVXDoc& doc, int index, int valueCount) {
    return doc.AllocateRecord(index, valueCount);
}

std::int64_t AcqHost::now() { return plat::clock().now(); }

AcqWindow& AcqEnv::w() const { return window ? *window : g_window; }
AcqView& AcqEnv::v() const { return view ? *view : g_view; }
AcqPlant& AcqEnv::p() const { return plant ? *plant : g_plant; }
AcqFiles& AcqEnv::f() const { return files ? *files : g_files; }
AcqSteps& AcqEnv::s() const { return steps ? *steps : g_steps; }
AcqHost& AcqEnv::h() const { return host ? *host : g_host; }

AcqState& State(CVarnixMVXDoc& doc) { return doc.Extension<AcqState>(); }

void SetAcqEnv(CVarnixMVXDoc& doc, const AcqEnv& env) { State(doc).env = env; }
const AcqEnv& GetAcqEnv(CVarnixMVXDoc& doc) { return State(doc).env; }

double ElapsedCounter::advance(std::uint32_t tick) {
    if (tick < lastTick)
        ++wraps;
    lastTick = tick;
    // The difference is taken as a signed double, so a tick that wrapped
    // below the start is made up for by the wrap count alone (an unsigned
    // difference would already have wrapped and count the period twice);
    // one period is 2^32 ms.
    return (static_cast<double>(tick) - static_cast<double>(startTick)) / 1000.0 + wraps * 4294967.296;
}

}  // namespace acq
