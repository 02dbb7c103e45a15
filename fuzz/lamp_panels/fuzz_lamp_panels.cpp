// The lamp panels' lamp and label model on random recipe records, state
// tables, references and paging: every lamp gets one of the five images, a
// row not in use and a level not enabled stay grey, a state of 0 never lights
// a lamp, the Scan panel's first mass stays within 1..251 whatever the
// buttons and the sweep say, and labels stay short.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "alarms/lamp_model.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    template <class T>
    void fill(T& t) {
        const std::size_t k = std::min(n, sizeof t);
        std::memcpy(&t, p, k);
        p += k, n -= k;
    }
    int next() {
        int v = 0;
        fill(v);
        return v;
    }
};

bool valid(alarms::LampImage i) { return int(i) >= 0 && int(i) < alarms::kLampImages; }
bool lit(alarms::LampImage i) { return i == alarms::LampImage::ErrorOn || i == alarms::LampImage::WarningOn; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    auto r = std::make_unique<recipes::RecipeRecord>();
    std::memset(r.get(), 0, sizeof *r);
    // The fields the panels read, from the input.
    in.fill(r->pressureWarningActive);
    in.fill(r->channelOn);
    in.fill(r->channelMass);
    in.fill(r->ratio1On);
    in.fill(r->ratio2On);
    in.fill(r->scanFirstMass);
    in.fill(r->scanLastMass);
    in.fill(r->singleAlarmSet.enable);
    in.fill(r->idleAlarmSet.enable);
    in.fill(r->maxAlarmSet.enable);
    in.fill(r->scanAlarmSet.enable);
    auto st = std::make_unique<acq::AlarmStates>();
    in.fill(st->Sets[acq::SingleSet].state);
    in.fill(st->Sets[acq::IdleSet].state);
    in.fill(st->Sets[acq::MaxSet].state);
    in.fill(st->Scan.state);
    doc::EndOfStepReferenceTable ref = {};
    in.fill(ref);
    const bool step = in.next() & 1;

    alarms::SetLamps set;
    if (alarms::SingleSetLamps(*r, st->Sets[acq::SingleSet], step, set)) {
        for (int row = 1; row <= 22; ++row)
            for (int d = 0; d < 4; ++d) {
                const alarms::LampImage i = set[std::size_t((row - 1) * 4 + d)];
                require(valid(i));
                if (!alarms::RowInUse(*r, row) || !r->singleAlarmSet.enable[row][d])
                    require(i == alarms::LampImage::Disabled);
                if (st->Sets[acq::SingleSet].state[row][d] == 0)
                    require(!lit(i));
            }
    } else {
        require(r->pressureWarningActive == 0);
    }

    alarms::FiveLamps five;
    alarms::FiveValues values;
    if (alarms::FiveConditionLamps(*r, *st, ref, five, values)) {
        for (alarms::LampImage i : five)
            require(valid(i));
        for (const std::string& v : values)
            require(v.size() <= 16);
    }

    int first = alarms::ClampFirstMass(r->scanFirstMass);
    require(first >= 1 && first <= alarms::kLastFirstMass);
    for (int press = 0; press < 8 && in.n > 0; ++press) {
        static const int steps[4] = {-50, -1, 1, 50};
        first = alarms::PageFirstMass(first, steps[in.next() & 3], r->scanFirstMass);
        require(first >= 1 && first <= alarms::kLastFirstMass);
    }
    alarms::ScanLamps scan;
    if (alarms::ScanLampImages(*r, st->Scan, first, scan))
        for (alarms::LampImage i : scan)
            require(valid(i));
    for (int row = 0; row < alarms::kScanRows; ++row)
        require(alarms::ScanMassLabel(first + row, r->scanFirstMass, r->scanLastMass).size() <= 4);
    for (int k = 1; k <= 20; ++k)
        require(alarms::ChannelLabel(k, r->channelMass[k - 1]).size() <= 12);
    return 0;
}
