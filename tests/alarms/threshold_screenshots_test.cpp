// Writes the screenshots of the threshold dialogs and the five-page sheet
// when CORVANE_SCREENSHOTS names a folder (a temporary folder otherwise).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/alarms/threshold_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace alarms;

namespace {

// Callers append the file name straight to the result, so the folder must end with a separator.
std::string shotDir() {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    return out ? std::string(out) + "/" : testenv::makeTempDir("thrshots");
}

// Flags and masses count channels from 0, but the limit and enable rows count from 1: rowFlags[0]
// belongs to row 1 and rowFlags[20] to row 21, which is Ratio1. Seven channels and that ratio are
// in use, so the picture shows used and unused rows together.
recipes::SingleSetRequest sample() {
    recipes::SingleSetRequest r;
    const int masses[] = {2, 4, 18, 28, 32, 40, 44, 12, 14, 16, 17, 20, 22, 26, 27, 29, 30, 34, 36, 39};
    for (int ch = 0; ch < 20; ++ch) {
        r.masses[std::size_t(ch)] = masses[ch];
        r.rowFlags[std::size_t(ch)] = ch < 7;
    }
    r.rowFlags[20] = 1;
    for (int row = 1; row < recipes::kAlarmRows; ++row)
        for (int q = 0; q < 3; ++q)
            for (int l = 0; l < 4; ++l) r.set.threshold[row][q][l] = recipes::kDefaultRowLimits[q][l];
    r.set.enable[1][2] = r.set.enable[1][3] = 1;
    r.set.enable[4][0] = r.set.enable[4][3] = 1;
    r.set.enable[21][2] = 1;
    r.quantity = 1;
    r.modeIndex = 2;
    r.judgmentCount = 3;
    return r;
}

}  // namespace

TEST(ThresholdShots, DialogsAndSheet) {
    thrtest::Prompts p;
    const std::string dir = shotDir();
    ThresholdAppSettings s;
    s.pressureUnit = 0;
    s.ccLinkFlag = true;
    auto dialogs = thrtest::dialogsWith(s);
    auto shoot = [&](const std::string& name, const std::function<void(QDialog&)>& before = {}) {
        // The action runs later, inside the dialog call, when shoot has already returned. Hence
        // name and before are captured by value, while dir belongs to the test and may be captured
        // by reference. Each shoot has to come before the Run call it belongs to.
        p.backend.PushDialogAction([&, name, before](QDialog& d) {
            if (before) before(d);
            // Pending layout and paint events are handled first so that the grab shows the
            // finished dialog.
            uitest::processEvents();
            EXPECT_TRUE(uitest::grabToPng(&d, dir + name));
            return plat::ui::IDCANCEL;
        });
    };
    recipes::SingleSetRequest one = sample();
    shoot("error-warning-output-191.png");
    dialogs.RunSingleSet(one);
    one.viewOnly = true;
    shoot("error-warning-output-191-read-only.png");
    dialogs.RunSingleSet(one);

    recipes::ScanSetRequest scan;
    scan.firstMass = 10, scan.lastMass = 50, scan.maxMass = 100;
    scan.set.judgmentCount = 1;
    // Masses index the scan table directly from 1 to 300, so element 0 is left alone.
    for (int m = 1; m <= 300; ++m)
        for (int l = 0; l < 4; ++l) scan.set.threshold[m][0][l] = recipes::kDefaultRowLimits[0][l];
    scan.set.enable[12][3] = 1;
    shoot("error-warning-output-scan-377.png", [](QDialog& d) {
        dynamic_cast<CDlgPresErrSetScan&>(d).OnRowDown();
        dynamic_cast<CDlgPresErrSetScan&>(d).OnRowDown();
    });
    dialogs.RunScanSet(scan);

    recipes::ConditionSetsRequest sets;
    sets.quantity = 0;
    sets.rowFlags = one.rowFlags;
    sets.masses = one.masses;
    for (int row = 1; row < recipes::kAlarmRows; ++row) {
        for (int l = 0; l < 4; ++l) sets.idle.threshold[row][0][l] = recipes::kDefaultRowLimits[0][l];
        // The max set uses two levels per row, here 10 and 20, where the idle set uses four.
        for (int k = 0; k < 2; ++k) sets.max.threshold[row][0][k] = k ? 20.0f : 10.0f;
    }
    sets.idle.enable[1][3] = sets.idle.enable[2][2] = 1;
    sets.max.enable[1][0] = sets.max.enable[1][1] = 1;
    // Page 0 cannot be left while its count is outside 1 to 100, so the idle set needs a valid one
    // before the second picture can turn to page 2, which shows the max set.
    sets.idle.judgmentCount = sets.max.judgmentCount = 3;
    shoot("error-warning-sheet-idle.png");
    dialogs.RunConditionSets(sets);
    shoot("error-warning-sheet-max.png", [](QDialog& d) { dynamic_cast<plat::ui::PropertySheet&>(d).SetActivePage(2); });
    dialogs.RunConditionSets(sets);
}
