// Layout of dialogs 191 and 377: the painted captions stand over their
// columns, no two shown controls overlap, and the run-time texts fit.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "platform/ui/dc.h"
#include "resources/threshold_dialog_resources.h"
#include "tests/alarms/threshold_test_support.h"
#include "tests/support/ui_test_util.h"

using namespace alarms;
using plat::ui::IDCANCEL;

namespace {

// An id the template does not hold gives false, so such a control still takes part in the overlap
// test. Frames are drawn around other controls, and counting them would report an overlap with
// whatever they enclose.
bool isFrame(const plat::ui::DialogTemplate& t, int id) {
    const auto* c = t.find(id);
    return c && (c->style & plat::ui::cs::EtchedFrame);
}

void checkLayout(plat::ui::Dialog& d) {
    const auto& t = d.Template();
    std::vector<std::pair<int, QRect>> shown;
    for (int id : d.ControlIds()) {
        QWidget* w = d.GetDlgItem(id);
        // isHidden() is true for a control that was hidden explicitly, not for one whose dialog
        // has yet to appear, so the test does not depend on the window being on screen.
        if (!w || w->isHidden() || isFrame(t, id)) continue;
        shown.push_back({id, w->geometry()});
    }
    // Starting j at i + 1 compares each pair once. QRect edges are inclusive, so controls that
    // merely touch, such as x 0 to 9 and x 10 to 19, do not intersect.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << "dialog " << t.id << ": " << shown[i].first << " overlaps " << shown[j].first;
    // Each caption's left pixel lies over its column; the caption band is free.
    for (int l = 0; l < 4; ++l) {
        // Row 0 stands for its column, which runs from the check box's left edge to the unit
        // label's right edge; the caption must start inside it and have 40 pixels left.
        const auto& cell = res::kThresholdLineIds[0][l];
        const int left = d.GetDlgItem(cell.check)->geometry().left();
        const int right = d.GetDlgItem(cell.unit)->geometry().right();
        const int x = res::kThresholdCaptionX[l];
        EXPECT_GE(x, left) << "column " << l;
        EXPECT_LE(x + 40, right) << "column " << l;
    }
    // The captions are painted, not controls, so the pairwise test above cannot see them; this
    // 14-pixel strip across the dialog takes their place.
    const QRect band(0, res::kThresholdCaptionY, d.width(), 14);
    for (const auto& [id, r] : shown) EXPECT_FALSE(r.intersects(band)) << "control " << id << " under the captions";
    // The longest run-time texts fit their labels.
    for (const auto& line : res::kThresholdLineIds) {
        auto* unit = qobject_cast<QLabel*>(d.GetDlgItem(line[0].unit));
        // A failed ASSERT leaves checkLayout but not the calling lambda, which still returns
        // IDCANCEL and lets the dialog end.
        ASSERT_TRUE(unit);
        EXPECT_LE(QFontMetrics(unit->font()).horizontalAdvance("mbar"), unit->contentsRect().width());
    }
    auto* label = qobject_cast<QLabel*>(d.GetDlgItem(res::kThresholdLineLabelIds[0]));
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(" Ch20 300"), label->contentsRect().width());
}

}  // namespace

TEST(ThresholdLayout, CaptionsOverColumnsNothingOverlapsTextsFit) {
    thrtest::Prompts p;
    ThresholdAppSettings s;
    s.plcFlag = true;   // every control shown
    auto dialogs = thrtest::dialogsWith(s);
    recipes::SingleSetRequest r;
    // With plcFlag set, mode 2 stays outside the step alarm scheme, whereas kModeTrend would fall
    // inside it.
    r.modeIndex = 2;
    r.judgmentCount = 1;
    // The action has to be queued before RunSingleSet, because the dialog is examined during that
    // call. The reference cast throws if another kind of dialog turns up.
    p.backend.PushDialogAction([&](QDialog& d) {
        checkLayout(dynamic_cast<plat::ui::Dialog&>(d));
        return IDCANCEL;
    });
    dialogs.RunSingleSet(r);
    recipes::ScanSetRequest scan;
    scan.maxMass = 300;
    p.backend.PushDialogAction([&](QDialog& d) {
        checkLayout(dynamic_cast<plat::ui::Dialog&>(d));
        return IDCANCEL;
    });
    dialogs.RunScanSet(scan);
}

TEST(ThresholdLayout, TheOneSetBottomSitsThirteenUnitsBelowTheScanOne) {
    const auto& one = res::PresErrSetTemplate();
    const auto& scan = res::PresErrSetScanTemplate();
    EXPECT_EQ(one.cy - scan.cy, 13);
    // The controls at the bottom move by the same 13 units as the height, so the gap to the lower
    // edge stays equal: id 1309 is at 308 in the scan template and at 321 in the other.
    for (int id : {1, 2, 1251, 1307, 1318, 2552, 1309}) {
        ASSERT_TRUE(one.find(id) && scan.find(id)) << id;
        EXPECT_EQ(one.find(id)->y - scan.find(id)->y, 13) << id;
    }
    // Differences alone would still hold if both templates moved together, so these absolute
    // positions pin the scan one.
    EXPECT_EQ(scan.find(1)->y, 298);
    EXPECT_EQ(scan.find(1309)->y, 308);
    EXPECT_EQ(scan.find(2552)->y, 274);
}
