// The record of who holds a sensor's unit: one holder at a time, its end
// once with its reason, the undos it left latest first, and an undo that
// cannot be sent waiting for the commands to come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sensorwindow/unit_holder.h"

namespace {

using sensorwindow::HolderKind;
using sensorwindow::UnitChange;
using sensorwindow::UnitEvent;
using sensorwindow::UnitHolder;

TEST(UnitHolder, OneHolderAtATime) {
    UnitHolder h;
    EXPECT_TRUE(h.Free());
    EXPECT_TRUE(h.Take(HolderKind::Degas, {}));
    EXPECT_FALSE(h.Take(HolderKind::InspectionStep, {}));
    EXPECT_TRUE(h.Take(HolderKind::Degas, {}));
    EXPECT_TRUE(h.Holds(HolderKind::Degas));
    h.End(HolderKind::InspectionStep, UnitEvent::StepDone);   // not the holder: nothing
    EXPECT_TRUE(h.Holds(HolderKind::Degas));
    h.End(HolderKind::Degas, UnitEvent::StepDone);
    EXPECT_TRUE(h.Free());
    EXPECT_TRUE(h.Take(HolderKind::InspectionStep, {}));
}

TEST(UnitHolder, AnEventEndsTheHolderOnceThenItsUndosRunLatestFirst) {
    for (UnitEvent e : sensorwindow::kAllUnitEvents) {
        SCOPED_TRACE(sensorwindow::UnitEventName(e));
        UnitHolder h;
        std::vector<std::string> wire;
        int ends = 0;
        ASSERT_TRUE(h.Take(HolderKind::Degas, [&](UnitEvent why) {
            ++ends;
            EXPECT_EQ(why, e);
            wire.push_back("end");
            // An event inside the end reaches nobody twice.
            EXPECT_FALSE(h.Interrupt(UnitEvent::Close));
        }));
        h.Note(UnitChange::Filament, [&] { wire.push_back("F0"); return true; });
        h.Note(UnitChange::DegasMode, [&] { wire.push_back("DM0"); return true; });
        h.Note(UnitChange::Rf, [&] { wire.push_back("R0"); return true; });
        h.Forget(UnitChange::Rf);   // handed on
        EXPECT_TRUE(h.Interrupt(e));
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(wire, (std::vector<std::string>{"end", "DM0", "F0"}));
        EXPECT_TRUE(h.Free());
        EXPECT_FALSE(h.Interrupt(e));
    }
}

TEST(UnitHolder, AnUndoThatCannotBeSentWaitsForTheCommands) {
    UnitHolder h;
    bool suspended = true;
    std::vector<std::string> wire;
    auto send = [&](const char* c) {
        return [&, c] {
            if (suspended)
                return false;
            wire.push_back(c);
            return true;
        };
    };
    ASSERT_TRUE(h.Take(HolderKind::InspectionStep, {}));
    h.Note(UnitChange::Filament, send("F0"));
    h.Note(UnitChange::Rf, send("R0"));
    h.End(HolderKind::InspectionStep, UnitEvent::Refused);
    EXPECT_TRUE(h.Free());
    EXPECT_TRUE(h.UndosWaiting());
    EXPECT_TRUE(wire.empty());
    h.RetryUndos();
    EXPECT_TRUE(wire.empty());
    suspended = false;
    h.RetryUndos();
    EXPECT_EQ(wire, (std::vector<std::string>{"R0", "F0"}));
    EXPECT_FALSE(h.UndosWaiting());
}

}  // namespace
