// The partial-pressure lamp panels: the lamp, label and caption model of the
// three panels, and the panels themselves over a stand-in for the program's
// documents (Stop Output, paging, reset question, refresh only on change,
// what a tick paints, the one tick all open panels share).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

#include "alarms/lamp_panels.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "platform/ui/dc.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_hooks.h"
#include "tests/support/prompt_test.h"
#include "tests/support/ui_test_util.h"

namespace {

using alarms::LampImage;
using recipes::ErrorHigh;
using recipes::ErrorLow;
using recipes::WarningHigh;
using recipes::WarningLow;

// Short names for the tables below. Disabled is not the same as off: an off lamp belongs to a
// level that is watched and has no alarm, a disabled one is grey because nothing is watched there.
constexpr LampImage D = LampImage::Disabled, EOn = LampImage::ErrorOn, EOff = LampImage::ErrorOff,
                    WOn = LampImage::WarningOn, WOff = LampImage::WarningOff;

// ------------------------------------------------------------------ model

struct ImageCase {
    // The table fills this by position. `rowUsed` is the channel's own switch, `enabled` the
    // switch of one level in that row, and `level` the index from 0 to 3: error low, warning low,
    // warning high, error high.
    bool rowUsed;
    bool enabled;
    int state;
    bool step;
    int level;
    LampImage image;
};

class SingleSetImage : public ::testing::TestWithParam<ImageCase> {};

// channelOn counts channels from 0, while the alarm set and the states count rows from 1, so
// channelOn[4] goes with row 5. The lamps are four to a row counted from 0 again: row 5 at error
// high is lamp 4 * 4 + 3 = 19.
TEST_P(SingleSetImage, FollowsRowEnableStateAndScheme) {
    const ImageCase c = GetParam();
    recipes::RecipeRecord r{};
    r.pressureWarningActive = 1;
    r.channelOn[4] = c.rowUsed ? 1 : 0;
    r.singleAlarmSet.enable[5][c.level] = c.enabled ? 1 : 0;
    acq::AlarmStateTable states;
    states.state[5][c.level] = c.state;
    alarms::SetLamps lamps;
    ASSERT_TRUE(alarms::SingleSetLamps(r, states, c.step, lamps));
    EXPECT_EQ(lamps[std::size_t(4 * 4 + c.level)], c.image);
}

// The first two cases have an alarm standing and still expect grey: an unused row or a level
// switched off comes before the state. The 7 shows that every value other than 0 counts as an
// alarm, not just 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SingleSetImage,
    ::testing::Values(ImageCase{false, true, 1, false, ErrorHigh, D}, ImageCase{true, false, 1, false, ErrorHigh, D},
                      ImageCase{true, true, 0, false, ErrorHigh, EOff}, ImageCase{true, true, 1, false, ErrorHigh, EOn},
                      ImageCase{true, true, 7, false, ErrorLow, EOn}, ImageCase{true, true, 1, false, WarningLow, WOn},
                      ImageCase{true, true, 0, false, WarningHigh, WOff},
                      // The step scheme reads levels 0 and 1 as warnings, 2 and 3 as errors.
                      ImageCase{true, true, 1, true, ErrorLow, WOn}, ImageCase{true, true, 0, true, WarningLow, WOff},
                      ImageCase{true, true, 1, true, WarningHigh, EOn}, ImageCase{true, true, 0, true, ErrorHigh, EOff}));

TEST(LampModel, RatioRowsFollowTheirSwitchesAndInactiveAlarmsWriteNothing) {
    recipes::RecipeRecord r{};
    r.pressureWarningActive = 1;
    // Rows 21 and 22 hang on ratio1On and ratio2On and not on a channel. ratio1On stays 0, so row
    // 21 is grey although its level is enabled.
    r.ratio2On = 1;
    r.singleAlarmSet.enable[21][ErrorHigh] = r.singleAlarmSet.enable[22][ErrorHigh] = 1;
    acq::AlarmStateTable states;
    states.state[22][ErrorHigh] = 1;
    alarms::SetLamps lamps;
    // A marker that the function has to overwrite. When the alarms are inactive it returns false
    // and the marker must still stand, which is how a panel keeps its last lamps.
    lamps.fill(WOn);
    ASSERT_TRUE(alarms::SingleSetLamps(r, states, false, lamps));
    EXPECT_EQ(lamps[20 * 4 + ErrorHigh], D);
    EXPECT_EQ(lamps[21 * 4 + ErrorHigh], EOn);
    r.pressureWarningActive = 0;
    lamps.fill(WOn);
    EXPECT_FALSE(alarms::SingleSetLamps(r, states, false, lamps));
    EXPECT_EQ(lamps[0], WOn);
}

TEST(LampModel, LabelsAndScanPaging) {
    // The mass is right-aligned so that a label is nine characters long with a one-digit and with
    // a two-digit channel. A four-digit mass on a two-digit channel makes it ten, and the space
    // between the two numbers is kept.
    EXPECT_EQ(alarms::ChannelLabel(1, 4), " Ch1    4");
    EXPECT_EQ(alarms::ChannelLabel(9, -1), " Ch9   -1");
    EXPECT_EQ(alarms::ChannelLabel(10, 1000), " Ch10 1000");
    EXPECT_EQ(alarms::ChannelLabel(20, 44), " Ch20  44");
    // The arguments are the mass and the first and last mass of the sweep, both included. A row
    // outside the sweep shows dashes at the same width of four.
    EXPECT_EQ(alarms::ScanMassLabel(10, 10, 40), "  10");
    EXPECT_EQ(alarms::ScanMassLabel(41, 10, 40), " ---");
    EXPECT_EQ(alarms::ScanMassLabel(9, 10, 40), " ---");
    struct Page {
        int current, step, scanFirst, next;
    };
    // The new first mass is current + step, held between the first mass of the sweep and 251, the
    // last start that still leaves 50 masses up to 300. So 240 + 50 = 290 becomes 251. The lower
    // bound is itself brought into 1 to 251: with a sweep from 260, 251 - 1 gives 251, and with
    // one from -5, 5 - 50 gives 1.
    for (const Page& p : {Page{10, -1, 10, 10}, Page{10, -50, 10, 10}, Page{60, -50, 10, 10}, Page{240, 50, 10, 251},
                          Page{251, 50, 10, 251}, Page{251, 1, 10, 251}, Page{100, 1, 10, 101},
                          Page{251, -1, 260, 251}, Page{5, -50, -5, 1}})
        EXPECT_EQ(alarms::PageFirstMass(p.current, p.step, p.scanFirst), p.next)
            << p.current << " " << p.step << " " << p.scanFirst;
    for (auto [first, shown] : std::map<int, int>{{0, 1}, {-5, 1}, {260, 251}, {251, 251}, {10, 10}})
        EXPECT_EQ(alarms::ClampFirstMass(first), shown) << first;
}

TEST(LampModel, ScanLampsReadTheMassRowsAndGreyWhatLiesOutsideTheTable) {
    recipes::RecipeRecord r{};
    r.pressureWarningActive = 1;
    r.scanAlarmSet.enable[1][ErrorHigh] = r.scanAlarmSet.enable[260][WarningLow] = 1;
    // Row 0 is enabled and flagged as well, yet it belongs to no mass. A page that starts at 0
    // must show it grey.
    r.scanAlarmSet.enable[0][ErrorHigh] = 1;
    acq::ScanAlarmStateTable states;
    states.state[1][ErrorHigh] = 1;
    states.state[0][ErrorHigh] = 1;   // the outputs' flag, not a mass
    alarms::ScanLamps lamps;
    // The page is 50 masses from the given first one, four lamps each. From 0, mass 1 is the
    // second row and its lamps start at 4. From 251, mass 260 is nine rows down and mass 300 is
    // row 49, the last.
    ASSERT_TRUE(alarms::ScanLampImages(r, states, 0, lamps));
    EXPECT_EQ(lamps[ErrorHigh], D);
    EXPECT_EQ(lamps[4 + ErrorHigh], EOn);
    ASSERT_TRUE(alarms::ScanLampImages(r, states, 251, lamps));
    EXPECT_EQ(lamps[std::size_t((260 - 251) * 4 + WarningLow)], WOff);
    EXPECT_EQ(lamps[49 * 4 + ErrorHigh], D);
    // A first mass beyond the table (no panel shows one) stays grey.
    ASSERT_TRUE(alarms::ScanLampImages(r, states, 280, lamps));
    EXPECT_EQ(lamps[49 * 4], D);
}

TEST(LampModel, FiveConditionLampsAndValues) {
    recipes::RecipeRecord r{};
    r.pressureWarningActive = 1;
    r.channelOn[0] = r.channelOn[1] = r.channelOn[2] = 1;
    r.ratio1On = 1;
    r.processAlarmSet.enable[1][ErrorHigh] = 1;
    // The end-of-step sets have two switches for a row where the others have four: index 0 covers
    // both warnings and index 1 both errors.
    r.maxAlarmSet.enable[1][0] = 1;   // warnings only
    r.maxAlarmSet.enable[2][1] = 1;   // errors, but no reference yet
    r.aveAlarmSet.enable[21][1] = 1;
    acq::AlarmStates states;
    states.Sets[acq::ProcessSet].state[1][ErrorHigh] = 1;
    states.Sets[acq::MaxSet].state[1][WarningHigh] = 2;
    // An alarm on a level whose switch is off: row 1 of MAX has the warnings on and the errors
    // not, so this must show grey.
    states.Sets[acq::MaxSet].state[1][ErrorLow] = 1;
    doc::EndOfStepReferenceTable ref = {};
    // The first index is the set, 0 for MAX and 2 for AVE, and the second is the row counted from
    // 1. A reference of 0 means there is none yet, which greys the lamps of its row and leaves its
    // text empty.
    ref[0][1][4] = 1.5e-7f;
    ref[2][21][4] = 2.0e12f;
    alarms::FiveLamps lamps;
    alarms::FiveValues values;
    ASSERT_TRUE(alarms::FiveConditionLamps(r, states, ref, lamps, values));
    // Five conditions of 22 rows with four lamps each. Process is condition 1, so its row 1 at
    // error high is (1 * 22 + 0) * 4 + 3 = 91.
    auto lamp = [&](int c, int row, int d) { return lamps[std::size_t((c * 22 + row - 1) * 4 + d)]; };
    EXPECT_EQ(lamp(recipes::Process, 1, ErrorHigh), EOn);
    EXPECT_EQ(lamp(recipes::Idle, 1, ErrorHigh), D);
    EXPECT_EQ(lamp(recipes::EndOfStepMax, 1, WarningHigh), WOn);
    EXPECT_EQ(lamp(recipes::EndOfStepMax, 1, WarningLow), WOff);
    EXPECT_EQ(lamp(recipes::EndOfStepMax, 1, ErrorLow), D);
    EXPECT_EQ(lamp(recipes::EndOfStepMax, 2, ErrorHigh), D);   // reference 0
    EXPECT_EQ(lamp(recipes::EndOfStepAve, 21, ErrorHigh), EOff);
    // The exponent has three digits and a space leads. The standard formatting of C gives two
    // digits for e-07, so the third must be put in separately where the platform does not.
    EXPECT_EQ(values[0], " 1.50e-007");
    EXPECT_EQ(values[1], "");
    // The texts exist for the three end-of-step sets only, 22 to a set: AVE is set 2 and row 21 is
    // index 20.
    EXPECT_EQ(values[2 * 22 + 20], " 2.00e+012");
}

// With the texts' sources kept from the last call, a reference that did not
// change is not formatted again; every text still reads as a fresh call
// gives it.
TEST(LampModel, FiveConditionValuesFollowTheirReferencesOnly) {
    recipes::RecipeRecord r{};
    r.pressureWarningActive = 1;
    r.channelOn[0] = 1;
    r.maxAlarmSet.enable[1][0] = 1;
    acq::AlarmStates states;
    doc::EndOfStepReferenceTable ref = {};
    ref[0][1][4] = 1.5e-7f;
    alarms::FiveLamps lamps;
    alarms::FiveValues kept;
    // Holds nothing yet, so the first call must write the texts. Afterwards it describes what
    // `kept` shows, and the two have to be passed together from then on.
    alarms::FiveValueSources sources = alarms::EmptyFiveValueSources();
    // Leaving out the sources makes the function write all texts into an empty array. That is the
    // yardstick the kept texts are compared with.
    auto fresh = [&] {
        alarms::FiveValues v;
        alarms::FiveConditionLamps(r, states, ref, lamps, v);
        return v;
    };
    ASSERT_TRUE(alarms::FiveConditionLamps(r, states, ref, lamps, kept, &sources));
    EXPECT_EQ(kept, fresh());
    EXPECT_EQ(kept[0], " 1.50e-007");
    // A text that no formatting could give. It survives the next call only if the function left
    // the entry alone, which a correct number would not prove.
    kept[0] = "as shown";   // unchanged reference: left alone
    alarms::FiveConditionLamps(r, states, ref, lamps, kept, &sources);
    EXPECT_EQ(kept[0], "as shown");
    struct Step {
        const char* what;
        float reference;
        int enable;
        std::string text;
    };
    // Every step starts from what the step before left in `sources`, so the order matters.
    // Switching off and on with the same number shows that the switch counts as a source too. A
    // NaN is not equal even to itself and must give an empty text, and the step after it shows
    // that a number still comes through.
    const Step steps[] = {
        {"new reference", 2.5e-7f, 1, " 2.50e-007"},
        {"switched off", 2.5e-7f, 0, ""},
        {"on again", 2.5e-7f, 1, " 2.50e-007"},
        {"no reference", 0.0f, 1, ""},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 1, ""},
        {"back", 3.0e-9f, 1, " 3.00e-009"},
    };
    for (const Step& st : steps) {
        ref[0][1][4] = st.reference;
        r.maxAlarmSet.enable[1][0] = st.enable;
        ASSERT_TRUE(alarms::FiveConditionLamps(r, states, ref, lamps, kept, &sources)) << st.what;
        EXPECT_EQ(kept[0], st.text) << st.what;
        // Compares all texts, so an entry that changes by mistake beside the first one is found
        // too.
        EXPECT_EQ(kept, fresh()) << st.what;
    }
}

TEST(LampModel, CaptionsAndArrowsOverTheLampColumns) {
    // The captions are pixels: with the 6 x 13 base units each sits over
    // its lamp column, and each arrow inside it.
    const auto& lampSlots = res::LampPanelSlots();
    for (bool step : {false, true}) {
        const auto captions = alarms::LevelCaptions(step);
        ASSERT_EQ(captions.size(), 8u);
        for (std::size_t i = 0; i < captions.size(); ++i) {
            // Eight captions in two blocks of four levels. The second block is checked against the
            // lamps of row 11, whose slots start at 10 * 4 = 40.
            const int block = int(i) / 4, d = int(i) % 4;
            const res::LampSlot& lamp = lampSlots[std::size_t((block * 10) * 4 + d)];
            // A horizontal dialog unit is a quarter of the base width, here 6 pixels, so x * 6 / 4
            // gives pixels.
            const int left = lamp.x * 6 / 4, right = (lamp.x + lamp.cx) * 6 / 4;
            EXPECT_NEAR(captions[i].x, left, 5) << i;
            EXPECT_GE(captions[i].arrowX, left);
            EXPECT_LE(captions[i].arrowX, right);
            // Arrows tell low from high in the normal scheme. The step scheme has none and numbers
            // its captions, W1 and W2 at levels 0 and 1.
            EXPECT_EQ(captions[i].arrow, !step);
        }
        EXPECT_EQ(captions[0].text, step ? "W1" : "E");
        EXPECT_EQ(captions[3].text, step ? "E2" : "E");
        EXPECT_EQ(captions[5].text, step ? "W2" : "W");
    }
    // The first line is the shaft and the other two are the strokes of the head, which start 3
    // pixels to each side and meet at the tip. The shaft ends one pixel beyond the tip: at 28
    // against 27 pointing down, at 16 against 17 pointing up.
    EXPECT_EQ(alarms::ArrowLines(85, false),
              (std::array<std::array<int, 4>, 3>{{{85, 17, 85, 28}, {82, 22, 85, 27}, {88, 22, 85, 27}}}));
    EXPECT_EQ(alarms::ArrowLines(132, true),
              (std::array<std::array<int, 4>, 3>{{{132, 27, 132, 16}, {129, 22, 132, 17}, {135, 22, 132, 17}}}));
}

// Controls and lamps are looked up by number, so a number used twice would lead a lookup to the
// wrong one. The template's controls and the lamp slots are counted together because they share
// one panel. Controls with -1 are left out, since they have no number of their own.
TEST(LampModel, EveryPanelControlIdIsUnique) {
    for (auto [t, lampSlots] : {std::pair{&res::LampPanelTemplate(), &res::LampPanelSlots()},
                            std::pair{&res::ScanLampPanelTemplate(), &res::ScanLampPanelSlots()},
                            std::pair{&res::FiveConditionLampPanelTemplate(), &res::FiveConditionLampPanelSlots()}}) {
        std::map<int, int> seen;
        for (const auto& c : t->controls)
            if (c.id != -1)
                ++seen[c.id];
        for (const auto& s : *lampSlots)
            ++seen[s.id];
        for (auto [id, n] : seen)
            EXPECT_EQ(n, 1) << t->id << " id " << id;
    }
    // Four lamps to a row: 22 rows make 88, 50 masses make 200, and five conditions of 22 rows
    // make 440.
    EXPECT_EQ(res::LampPanelSlots().size(), 88u);
    EXPECT_EQ(res::ScanLampPanelSlots().size(), 200u);
    EXPECT_EQ(res::FiveConditionLampPanelSlots().size(), 440u);
    EXPECT_EQ(res::FiveConditionLampPanelSlots()[0].id, 2159);
    EXPECT_EQ(res::FiveConditionValueId(2, 22), 1612);
}

// ------------------------------------------------------------------ panels

// Documents by sensor number; Stop Output clears the kind at once, as the
// program's document does.
struct FakeHost final : alarms::LampPanelHost {
    // The host owns the documents, and the panels ask for theirs by sensor number. Clearing the
    // map therefore stands for a document that was closed under an open panel.
    std::map<int, std::unique_ptr<CVarnixMVXDoc>> docs;
    bool step = false;
    std::vector<std::string> calls;
    // Adding a number again replaces its document and ends references to the old one. Other
    // additions leave a reference valid, because each document has its own place on the heap. Both
    // mode fields start at 2, and the Scan test sets both to 1.
    CVarnixMVXDoc& add(int sensor) {
        auto d = std::make_unique<CVarnixMVXDoc>();
        d->SensorNumber = sensor;
        d->MeasurementMode = 2;
        d->AppliedRecipe.mode = 2;
        d->AppliedRecipe.pressureWarningActive = 1;
        return *(docs[sensor] = std::move(d));
    }
    CVarnixMVXDoc* Document(int sensor) override {
        auto it = docs.find(sensor);
        return it == docs.end() ? nullptr : it->second.get();
    }
    bool StepScheme(const CVarnixMVXDoc&) override { return step; }
    // The channel index, counted from 0, goes into the red part, so a test can tell from a label's
    // colour which channel was asked for.
    plat::ui::COLORREF ChannelColour(int k) override { return plat::ui::RGB(k, 0, 200); }
    // `which` is 1 for errors and 2 for warnings. The single set and the scan states are both
    // cleared whatever `scan` says; that flag shows up only in the log. The document is used
    // without a check, so a panel must not call this for a sensor that has none.
    void StopOutput(int sensor, int which, bool scan) override {
        calls.push_back("stop " + std::to_string(sensor) + " " + std::to_string(which) + (scan ? " scan" : ""));
        acq::AlarmStates& st = acq::Alarms(*Document(sensor));
        (which == 1 ? st.ErrorStopRequest : st.WarningStopRequest) = 1;
        for (auto& row : st.Sets[acq::SingleSet].state)
            for (int d = 0; d < 4; ++d)
                if (alarms::LevelIsError(d, step) == (which == 1))
                    row[d] = 0;
        for (auto& row : st.Scan.state)
            for (int d = 0; d < 4; ++d)
                if (alarms::LevelIsError(d, false) == (which == 1))
                    row[d] = 0;
    }
    // Only logs the call. The references stay as they are, so a test that wants them cleared has
    // to do it itself.
    void ResetEndOfStep(int sensor, int condition) override {
        calls.push_back("reset " + std::to_string(sensor) + " " + std::to_string(condition));
    }
};

class LampPanels : public testsupport::ScriptedPromptTest {
protected:
    void SetUp() override {
        ScriptedPromptTest::SetUp();
        CVarnixMVXDoc& d = host.add(3);
        // The channels at index 0 and 19 are Ch1 and Ch20. In row 1 warning low is not enabled,
        // which gives the tests one grey lamp next to three that are watched.
        d.AppliedRecipe.channelOn[0] = d.AppliedRecipe.channelOn[19] = 1;
        d.AppliedRecipe.channelMass[0] = 28;
        d.AppliedRecipe.channelMass[19] = 44;
        d.AppliedRecipe.singleAlarmSet.enable[1][ErrorHigh] = 1;
        d.AppliedRecipe.singleAlarmSet.enable[1][WarningHigh] = 1;
        d.AppliedRecipe.singleAlarmSet.enable[1][ErrorLow] = 1;
        owner = std::make_unique<QWidget>();
    }
    void TearDown() override {
        // Destroys the panels still open while the host and the prompt backend they use are there.
        owner.reset();
        ScriptedPromptTest::TearDown();
    }
    // Sensor 3 is the one SetUp adds. Another number must have been added to the host first, since
    // the document is used without a check.
    acq::AlarmStates& states(int sensor = 3) { return acq::Alarms(*host.Document(sensor)); }
    static std::string text(QWidget* w) { return qobject_cast<QLabel*>(w)->text().toStdString(); }
    FakeHost host;
    std::unique_ptr<QWidget> owner;
};

TEST_F(LampPanels, OneSetPanelLightsCh1AndStopOutputClearsAtOnce) {
    QPointer<alarms::CDlgPresErrDisp> p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
    EXPECT_EQ(p->windowTitle().toStdString(), "Output of Error & Warning  Sensor 3");
    // Lamps 1317 to 1320 are Ch1 in the order error low, warning low, warning high, error high.
    // The constructor leaves them grey, and colours come with the first Refresh.
    EXPECT_EQ(p->LampById(1320)->Image(), D) << "grey until the first tick";
    states().Sets[acq::SingleSet].state[1][ErrorHigh] = 1;
    states().Sets[acq::SingleSet].state[1][WarningHigh] = 1;
    p->Refresh();
    EXPECT_EQ(p->LampById(1320)->Image(), EOn);
    EXPECT_EQ(p->LampById(1319)->Image(), WOn);
    EXPECT_EQ(p->LampById(1317)->Image(), EOff);
    EXPECT_EQ(p->LampById(1318)->Image(), D);
    // Only changed lamps repaint.
    p->Refresh();
    EXPECT_EQ(p->LastChanges(), 0);
    // The click goes to the host and the panel then reads the states again at once, without
    // waiting for the tick. Only the error lamp changes, so LastChanges() is 1 and the warning
    // lamp stays lit until its own button is used.
    ASSERT_TRUE(p->Notify(res::IDC_STOP_ERROR, plat::ui::Notification::Clicked));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop 3 1"}));
    EXPECT_EQ(p->LampById(1320)->Image(), EOff);
    EXPECT_EQ(p->LastChanges(), 1);
    EXPECT_EQ(states().ErrorStopRequest, 1);
    ASSERT_TRUE(p->Notify(res::IDC_STOP_WARNING, plat::ui::Notification::Clicked));
    EXPECT_EQ(host.calls.back(), "stop 3 2");
    EXPECT_EQ(p->LampById(1319)->Image(), WOff);
}

TEST_F(LampPanels, InactiveAlarmsFreezeTheLampsAndAMissingDocumentStopsNothing) {
    QPointer<alarms::CDlgPresErrDisp> p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
    states().Sets[acq::SingleSet].state[1][ErrorHigh] = 1;
    p->Refresh();
    host.Document(3)->AppliedRecipe.pressureWarningActive = 0;
    // The alarm is gone, but inactive alarms make the lamp model write nothing, so the lamp keeps
    // the picture from before.
    states().Sets[acq::SingleSet].state[1][ErrorHigh] = 0;
    p->Refresh();
    EXPECT_EQ(p->LampById(1320)->Image(), EOn);
    host.docs.clear();
    p->Refresh();
    // Without a document the panel has to hold the command back itself. The call log must stay
    // empty, and the host here would follow a null pointer.
    p->OnStopErrorOutput();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(LampPanels, LabelsShowTheOwnSensorsChannelsAndCh20GreysForTheBackground) {
    // A second sensor with another mass on Ch1. If the panel read the wrong document, its label
    // would end in 2 and not in 28.
    CVarnixMVXDoc& other = host.add(4);
    other.AppliedRecipe.channelOn[0] = 1;
    other.AppliedRecipe.channelMass[0] = 2;
    QPointer<alarms::CDlgPresErrDisp> p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 1);
    p->show();
    // The labels get their colour and their enabled state with the first painting, so that has to
    // happen before they are checked.
    plat::ui::UpdateWindow(p);
    uitest::processEvents();
    EXPECT_EQ(text(p->GetDlgItem(1046)), " Ch1   28");
    EXPECT_EQ(text(p->GetDlgItem(1065)), " Ch20  44");
    EXPECT_TRUE(p->IsDlgItemEnabled(1046));
    EXPECT_FALSE(p->IsDlgItemEnabled(1047));   // channel 2 off
    // Ch20 is switched on in SetUp, so it is the background setting, the 1 given to the
    // constructor, that greys it.
    EXPECT_FALSE(p->IsDlgItemEnabled(1065));   // the background mass
    EXPECT_EQ(plat::ui::GetControlTextColor(p->GetDlgItem(1046)), plat::ui::RGB(0, 0, 200));
}

TEST_F(LampPanels, CaptionsAreDrawnForTheScheme) {
    QPointer<alarms::CDlgPresErrDisp> p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
    plat::ui::RecordingDC dc;
    p->PaintCaptions(dc);
    const auto& normal = dc.Calls();
    EXPECT_NE(std::find(normal.begin(), normal.end(), "TextOut 75,16 \"E\""), normal.end());
    EXPECT_NE(std::find(normal.begin(), normal.end(), "LineTo 85,28"), normal.end());
    // The panel asks for the scheme at every painting, so the one already open changes its
    // captions without being built anew.
    host.step = true;
    plat::ui::RecordingDC step;
    p->PaintCaptions(step);
    const auto& calls = step.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "TextOut 75,16 \"W1\""), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "TextOut 308,16 \"E2\""), calls.end());
    // No line at all: the step scheme draws no arrows.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("LineTo", 0) == 0; }),
              0);
}

// Where a panel's lamp fields, and the controls given to watch(), paint.
struct PaintRecorder final : QObject {
    // The lamp fields are found by their object name. A field the panel adds later, or one with
    // another name, would not be recorded.
    explicit PaintRecorder(QWidget* panel) {
        fields = panel->findChildren<QWidget*>("lampField");
        for (QWidget* f : fields)
            f->installEventFilter(this);
    }
    void watch(QWidget* w) { w->installEventFilter(this); }
    // Counts the painting and returns false, so the widget still gets the event and paints. For a
    // lamp field the painted region is in the field's own pixels and is moved by the field's
    // position to compare it with slots measured in the panel.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints[o];
            auto* w = static_cast<QWidget*>(o);
            if (fields.contains(w))
                lamps += static_cast<QPaintEvent*>(e)->region().translated(w->pos());
        }
        return false;
    }
    void clear() {
        paints.clear();
        lamps = QRegion();
    }
    // Uses find() and not [], which would add an entry with 0 and so spoil the checks on
    // paints.size().
    int count(QObject* o) const {
        auto it = paints.find(o);
        return it == paints.end() ? 0 : it->second;
    }
    QList<QWidget*> fields;
    std::map<QObject*, int> paints;
    QRegion lamps;   // in the panel's client pixels
};

// A lamp's place in the panel's client pixels, from its template slot.
QRect lampRect(const plat::ui::Dialog& panel, const res::LampSlot& s) {
    // MapDialogRect takes and gives edges, left, top, right and bottom, while a slot holds
    // position and size and QRect wants width and height. Hence the sums going in and the
    // differences coming out.
    const plat::ui::Rect r = panel.MapDialogRect({s.x, s.y, s.x + s.cx, s.y + s.cy});
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TEST_F(LampPanels, ATickPaintsItsChangedLampsOnceAndAnIdleTickNothing) {
    CVarnixMVXDoc& d = *host.Document(3);
    recipes::RecipeRecord& r = d.AppliedRecipe;
    // Everything is switched on so that none of the 440 lamps is grey for want of a channel, a
    // ratio or a level. The end-of-step sets have two switches for a row, hence `l < 2`.
    r.ratio1On = r.ratio2On = 1;
    for (int k = 0; k < 20; ++k)
        r.channelOn[k] = 1;
    for (int row = 1; row <= 22; ++row)
        for (int l = 0; l < 4; ++l) {
            r.idleAlarmSet.enable[row][l] = r.processAlarmSet.enable[row][l] = 1;
            if (l < 2)
                r.maxAlarmSet.enable[row][l] = r.minAlarmSet.enable[row][l] = r.aveAlarmSet.enable[row][l] = 1;
        }
    // Without a reference the lamps of the end-of-step sets would stay grey and could not change
    // later on.
    for (int s = 0; s < 3; ++s)
        for (int row = 1; row <= 22; ++row)
            d.EndOfStepReference[s][row][4] = 1e-9f * float(row);
    QPointer<alarms::CDlgPresErrDisp1> p = new alarms::CDlgPresErrDisp1(owner.get(), host, 3, 0);
    p->Refresh();
    p->show();
    PaintRecorder rec(p);
    ASSERT_FALSE(rec.fields.isEmpty());
    // A value text between the lamp blocks, and a channel label.
    rec.watch(p->GetDlgItem(res::FiveConditionValueId(0, 1)));
    rec.watch(p->GetDlgItem(res::IDC_LAMP_LABEL_FIRST));
    const auto& lampSlots = res::FiveConditionLampPanelSlots();
    // The first paints of the window (and of the labels it colours then).
    for (int i = 0; i < 50 && (i < 3 || !rec.paints.empty()); ++i) {
        rec.clear();
        uitest::processEvents();
    }
    ASSERT_TRUE(rec.paints.empty()) << "the window settles";

    // (The shared tick may run in between too: LastChanges() is read at once.)
    p->Refresh();
    EXPECT_EQ(p->LastChanges(), 0);
    uitest::processEvents();
    EXPECT_TRUE(rec.paints.empty()) << "an idle tick paints nothing";

    // Process, Ch1, error high: slot (1 * 22 + 0) * 4 + 3.
    states().Sets[acq::ProcessSet].state[1][ErrorHigh] = 1;
    p->Refresh();
    EXPECT_EQ(p->LastChanges(), 1);
    uitest::processEvents();
    // Exactly the one lamp and no pixel around it, although the field that paints it holds a whole
    // block of lamps.
    EXPECT_EQ(rec.lamps, QRegion(lampRect(*p, lampSlots[91])));
    int fieldPaints = 0;
    for (QWidget* f : rec.fields)
        fieldPaints += rec.count(f);
    EXPECT_EQ(fieldPaints, 1);
    // The map has an entry for each watched widget that painted. One entry means that the value
    // text and the label beside the lamps were left alone.
    EXPECT_EQ(rec.paints.size(), 1u) << "no other control painted";

    rec.clear();
    // All five sets go to alarm. Of the 440 lamps the one for Process, Ch1, is lit already, so 439
    // change.
    for (int set = acq::IdleSet; set <= acq::AveSet; ++set)
        for (int row = 1; row <= 22; ++row)
            for (int l = 0; l < 4; ++l)
                states().Sets[set].state[row][l] = 1;
    p->Refresh();
    EXPECT_EQ(p->LastChanges(), 439);
    uitest::processEvents();
    // Many lamps change in each block, yet their repaints are joined into one for the field.
    for (QWidget* f : rec.fields)
        EXPECT_EQ(rec.count(f), 1) << "each lamp block once";
    for (const res::LampSlot& s : lampSlots)
        EXPECT_TRUE(rec.lamps.contains(lampRect(*p, s))) << s.id;
    EXPECT_EQ(rec.paints.size(), std::size_t(rec.fields.size())) << "the labels are not painted again";
    p->OnOK();
}

TEST_F(LampPanels, LampsShowTheirImagesAndThePanelBetweenThem) {
    states().Sets[acq::SingleSet].state[1][ErrorHigh] = 1;
    states().Sets[acq::SingleSet].state[1][WarningHigh] = 1;
    QPointer<alarms::CDlgPresErrDisp> p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
    p->Refresh();
    p->show();
    uitest::processEvents();
    const QImage shot = p->grab().toImage();
    const auto& lampSlots = res::LampPanelSlots();
    // Reads the pixel at the centre of a lamp, away from its edge. The slots run by row, four to
    // each: 0 to 3 are Ch1 and 4 is the first of Ch2.
    auto at = [&](int slot) { return QColor(shot.pixel(lampRect(*p, lampSlots[std::size_t(slot)]).center())); };
    // Ch1: error low, warning low, warning high, error high.
    EXPECT_EQ(at(0), QColor(128, 0, 0));
    EXPECT_EQ(at(1), QColor(128, 128, 128));
    EXPECT_EQ(at(2), QColor(255, 255, 0));
    EXPECT_EQ(at(3), QColor(255, 0, 0));
    EXPECT_EQ(at(4), QColor(128, 128, 128)) << "Ch2 is off";
    const QRect first = lampRect(*p, lampSlots[0]);
    const QRect second = lampRect(*p, lampSlots[1]);
    ASSERT_LT(first.right() + 1, second.left());
    // QRect::right() is the last column inside the lamp, so one more is the first column outside.
    // The check before makes sure that this column is not yet part of the next lamp.
    EXPECT_EQ(QColor(shot.pixel(first.right() + 1, first.center().y())), p->palette().color(QPalette::Window))
        << "the panel shows between the lamps";
    p->OnOK();
}

TEST_F(LampPanels, OpenPanelsFollowTheirDocumentsOnOneTick) {
    plat::ManualClock clock;
    plat::ScopedClock scoped(clock);
    // The open panels share one timer. One left over from elsewhere would upset the counts below,
    // so the test begins only when none is waiting.
    ASSERT_EQ(plat::ui::MsUntilNextTimer(), -1);
    CVarnixMVXDoc& other = host.add(4);
    other.AppliedRecipe.channelOn[0] = 1;
    other.AppliedRecipe.singleAlarmSet.enable[1][ErrorHigh] = 1;
    QPointer<alarms::CDlgPresErrDisp> a = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
    clock.advance(70);   // the second opens later in the period
    QPointer<alarms::CDlgPresErrDisp> b = new alarms::CDlgPresErrDisp(owner.get(), host, 4, 0);
    states(3).Sets[acq::SingleSet].state[1][ErrorHigh] = 1;
    states(4).Sets[acq::SingleSet].state[1][ErrorHigh] = 1;
    // The first panel opened 70 ms earlier, so this makes 299 ms since then and nothing is due. At
    // 300 ms the single tick serves both panels, although the second has been open for just 230
    // ms. A timer of its own would have been due at 370 ms.
    clock.advance(229);
    EXPECT_EQ(plat::ui::FireDueTimers(), 0);
    clock.advance(1);
    EXPECT_EQ(plat::ui::FireDueTimers(), 1) << "one tick for both";
    EXPECT_EQ(a->LampById(1320)->Image(), EOn);
    EXPECT_EQ(b->LampById(1320)->Image(), EOn);
    // Closes the panel that started the tick. The timer must belong to the group and not to that
    // panel, or the one left would stop following its document.
    a->OnOK();
    clock.advance(300);
    states(4).Sets[acq::SingleSet].state[1][ErrorHigh] = 0;
    EXPECT_EQ(plat::ui::FireDueTimers(), 1);
    EXPECT_EQ(b->LampById(1320)->Image(), EOff) << "the tick goes on for the panel left";
    b->close();
    uitest::processEvents();
    EXPECT_EQ(plat::ui::MsUntilNextTimer(), -1) << "no tick without a panel";
}

TEST_F(LampPanels, CloseEscapeAndTheCloseBoxDestroyThePanel) {
    // OK, Escape and the close box come to the same end here. The alarm list window differs: there
    // Escape only hides it.
    for (int way = 0; way < 3; ++way) {
        QPointer<alarms::CDlgPresErrDisp> p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
        if (way == 0)
            p->OnOK();
        else if (way == 1)
            p->OnCancel();
        else
            p->close();   // the close box, or the sensor window closing it
        uitest::processEvents();
        EXPECT_TRUE(p.isNull()) << way;
    }
}

TEST_F(LampPanels, ScanPanelPagesWithinTheSweepAndStopsWarnings) {
    CVarnixMVXDoc& d = *host.Document(3);
    d.AppliedRecipe.mode = 1;
    d.MeasurementMode = 1;
    d.AppliedRecipe.scanFirstMass = 10;
    d.AppliedRecipe.scanLastMass = 40;
    d.AppliedRecipe.scanAlarmSet.enable[12][WarningLow] = 1;
    states().Scan.state[12][WarningLow] = 1;
    // Mass 200 is far from the page that is shown. Stop Output works on the sensor's whole table
    // and not on the visible rows, so this one has to be cleared as well.
    states().Scan.state[200][WarningLow] = 1;   // not shown, cleared too
    QPointer<alarms::CDlgPresErrDispScan> p = new alarms::CDlgPresErrDispScan(owner.get(), host, 3);
    p->show();
    plat::ui::UpdateWindow(p);
    uitest::processEvents();
    EXPECT_EQ(p->m_nFirstMass, 10);
    EXPECT_EQ(text(p->GetDlgItem(1046)), "  10");
    // The page starts at 10, so row 31 counted from 0 is mass 41, one past the end of the sweep at
    // 40.
    EXPECT_EQ(text(p->GetDlgItem(1046 + 31)), " ---");   // mass 41
    p->Refresh();
    // Mass 12 is two rows below the first one, four lamps to a row: 1317 + 8 + 1 = 1326.
    EXPECT_EQ(p->LampById(1317 + 2 * 4 + WarningLow)->Image(), WOn);
    // Up goes towards the lower masses. The page already starts at the first mass of the sweep, so
    // neither button moves it.
    ASSERT_TRUE(p->Notify(res::IDC_SCAN_UP1, plat::ui::Notification::Clicked));
    ASSERT_TRUE(p->Notify(res::IDC_SCAN_UP50, plat::ui::Notification::Clicked));
    EXPECT_EQ(p->m_nFirstMass, 10);
    p->OnStopWarningOutput();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop 3 2 scan"}));
    EXPECT_EQ(p->LampById(1317 + 2 * 4 + WarningLow)->Image(), WOff);
    EXPECT_EQ(states().Scan.state[200][WarningLow], 0);
    // Set directly to get near the end of the table: 240 + 50 would be 290 and is held at 251.
    // Paging down may leave the sweep, so all that shows for mass 251 is dashes.
    p->m_nFirstMass = 240;
    ASSERT_TRUE(p->Notify(res::IDC_SCAN_DOWN50, plat::ui::Notification::Clicked));
    EXPECT_EQ(p->m_nFirstMass, 251);
    EXPECT_EQ(text(p->GetDlgItem(1046)), " ---");
    ASSERT_TRUE(p->Notify(res::IDC_SCAN_DOWN50, plat::ui::Notification::Clicked));
    ASSERT_TRUE(p->Notify(res::IDC_SCAN_DOWN1, plat::ui::Notification::Clicked));
    EXPECT_EQ(p->m_nFirstMass, 251);
}

TEST_F(LampPanels, ScanPanelFirstMassIsClampedAtOpening) {
    for (auto [first, shown] : std::map<int, int>{{0, 1}, {-5, 1}, {260, 251}}) {
        // The first mass of the recipe may lie outside what a page can start with. The panel
        // corrects it in its constructor, before any Refresh, which is why it is checked right
        // away.
        host.Document(3)->AppliedRecipe.scanFirstMass = std::int16_t(first);
        QPointer<alarms::CDlgPresErrDispScan> p = new alarms::CDlgPresErrDispScan(owner.get(), host, 3);
        EXPECT_EQ(p->m_nFirstMass, shown) << first;
        p->Refresh();
        p->OnOK();
    }
}

TEST_F(LampPanels, FiveConditionResetAsksFirstAndShowsTheValues) {
    CVarnixMVXDoc& d = *host.Document(3);
    d.AppliedRecipe.maxAlarmSet.enable[1][1] = 1;
    // Set 0 is MAX and row 1 is Ch1. With the error switch on and a reference present, the lamp
    // can show off in place of grey.
    d.EndOfStepReference[0][1][4] = 3.25e-9f;
    QPointer<alarms::CDlgPresErrDisp1> p = new alarms::CDlgPresErrDisp1(owner.get(), host, 3, 0);
    EXPECT_EQ(p->LampCount(), 440);
    p->Refresh();
    EXPECT_EQ(p->GetDlgItemText(1066), " 3.25e-009");
    EXPECT_EQ(p->LampById(2268)->Image(), EOff);   // MAX EH of Ch1
    // The answer must be queued before the click, because the question is asked and answered
    // inside Notify. Cancel leaves the host uncalled.
    prompts.PushAnswer(plat::ui::IDCANCEL);
    ASSERT_TRUE(p->Notify(res::IDC_RESET_MAX, plat::ui::Notification::Clicked));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Confirm|The threshold is cleared. OK?"}));
    prompts.PushAnswer(plat::ui::IDOK);
    ASSERT_TRUE(p->Notify(res::IDC_RESET_AVE, plat::ui::Notification::Clicked));
    // Sensor 3 and condition 4, the number of AVE: the host gets the condition counted over all
    // five and not the set index 2 used for the references.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"reset 3 4"}));
    // The host only logs the reset, so the test clears the reference by hand. With nothing to
    // compare against, the text goes empty and the lamp turns grey, although its switch is still
    // on.
    d.EndOfStepReference[0][1][4] = 0.0f;
    p->Refresh();
    EXPECT_EQ(p->GetDlgItemText(1066), "");
    EXPECT_EQ(p->LampById(2268)->Image(), D);
}

}  // namespace

namespace {

// The panels as the operator sees them, written only when CORVANE_SCREENSHOTS
// names a folder: lamps lit and grey, a panel under the step scheme, the Scan
// and the five-condition panels.
TEST_F(LampPanels, Screenshots) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    if (!out)
        GTEST_SKIP() << "CORVANE_SCREENSHOTS not set";
    const std::string dir = std::string(out) + "/";
    CVarnixMVXDoc& d = *host.Document(3);
    recipes::RecipeRecord& r = d.AppliedRecipe;
    const int masses[] = {2, 4, 18, 28, 32, 40, 44, 12, 14, 16, 17, 20, 22, 26, 27, 29, 30, 34, 36, 39};
    for (int k = 0; k < 20; ++k) {
        r.channelMass[k] = std::int16_t(masses[k]);
        // The first 12 channels are in use and the rest are grey throughout. The level pattern
        // switches off every third one along a row, so grey and watched lamps stand side by side.
        r.channelOn[k] = k < 12 ? 1 : 0;
        for (int l = 0; l < 4; ++l)
            r.singleAlarmSet.enable[k + 1][l] = (k + l) % 3 != 0;
    }
    r.ratio1On = 1;
    r.singleAlarmSet.enable[21][ErrorHigh] = 1;
    acq::AlarmStateTable& t = states().Sets[acq::SingleSet];
    // Alarms on levels that the pattern leaves enabled, or they would stay grey: row 2 at error
    // high is k = 1 and l = 3, and 4 % 3 is not 0. Row 21 is the first ratio, switched on just
    // above.
    t.state[2][ErrorHigh] = t.state[4][WarningHigh] = t.state[5][ErrorLow] = t.state[21][ErrorHigh] = 1;
    // Shows and paints the panel completely before the picture is taken. The caller closes the
    // panel afterwards, so one does not stay open under the next.
    auto shoot = [&](QWidget* w, const std::string& name) {
        w->show();
        plat::ui::UpdateWindow(w);
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(w, dir + name));
    };
    {
        // The shared tick may fire while the events run. With inactive alarms it leaves the lamps
        // as they were built, so the picture stays grey.
        r.pressureWarningActive = 0;   // a new panel before any state: grey
        auto* p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
        shoot(p, "lamp-panel-207-grey.png");
        p->OnOK();
        r.pressureWarningActive = 1;
    }
    {
        auto* p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
        p->Refresh();
        shoot(p, "lamp-panel-207-lit.png");
        p->OnOK();
    }
    {
        host.step = true;
        auto* p = new alarms::CDlgPresErrDisp(owner.get(), host, 3, 0);
        p->Refresh();
        shoot(p, "lamp-panel-207-step-scheme.png");
        p->OnOK();
        host.step = false;
    }
    {
        r.scanFirstMass = 1;
        // The page has 50 rows and the sweep ends at 45, so the last five labels show dashes.
        r.scanLastMass = 45;
        for (int m = 1; m <= 45; ++m)
            for (int l = 0; l < 4; ++l)
                r.scanAlarmSet.enable[m][l] = (m + l) % 4 != 0;
        states().Scan.state[18][ErrorHigh] = states().Scan.state[28][WarningHigh] = 1;
        auto* p = new alarms::CDlgPresErrDispScan(owner.get(), host, 3);
        p->Refresh();
        shoot(p, "lamp-panel-378-scan.png");
        p->OnOK();
    }
    {
        for (int row = 1; row <= 12; ++row)
            for (int l = 0; l < 4; ++l) {
                r.idleAlarmSet.enable[row][l] = r.processAlarmSet.enable[row][l] = (row + l) % 2;
                if (l < 2)
                    r.maxAlarmSet.enable[row][l] = r.minAlarmSet.enable[row][l] = r.aveAlarmSet.enable[row][l] = 1;
            }
        // References for rows 1 to 6 only. Rows 7 to 12 are switched on without one, so the
        // picture also has empty texts and grey end-of-step lamps.
        for (int s = 0; s < 3; ++s)
            for (int row = 1; row <= 6; ++row)
                d.EndOfStepReference[s][row][4] = 1.0e-9f * float(row + s);
        states().Sets[acq::ProcessSet].state[3][ErrorHigh] = 1;
        states().Sets[acq::MaxSet].state[2][WarningHigh] = 1;
        auto* p = new alarms::CDlgPresErrDisp1(owner.get(), host, 3, 0);
        p->Refresh();
        shoot(p, "lamp-panel-367-five-conditions.png");
        p->OnOK();
    }
}

}  // namespace
