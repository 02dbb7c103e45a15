// A search result shown keeps the history bars off their end: the one step
// back must not repeat when the renderer puts a bar back at the end because
// all records fit the time span.
#include <gtest/gtest.h>

#include "platform/ui/control_host.h"
#include "view/view_state.h"
#include "view_test_support.h"

namespace viewtest {
namespace {

using view::kHistoryEnd;

struct SearchScroll : ViewFixture {};

TEST_F(SearchScroll, ScanSecondBarAtTheEndWithAllRecordsShown) {
    MakeScan(2, 20);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(doc->AllocateRecord(i, doc->ScanPointCount));
        doc->Record(i)->TimeStamp = 1700000000 + i;
        doc->RecordCount = i + 1;
    }
    view::TwoGraphs(*doc) = 1;
    view::TimeSpanIndexRaw(*doc) = 0;
    MakeView();
    for (int code : {plat::ui::SB_THUMBTRACK, plat::ui::SB_LINERIGHT, plat::ui::SB_PAGERIGHT}) {
        view->SearchMarkA = 1;
        view->SecondHistoryPos = kHistoryEnd;
        view->OnHScroll(code, kHistoryEnd, view::IDC_SECOND_HISTORY_BAR);
        EXPECT_EQ(view->SecondHistoryPos, kHistoryEnd) << code;
    }
}

TEST_F(SearchScroll, TrendBarAtTheEndWithAllRecordsShown) {
    MakeTrend({18});
    for (int i = 0; i < 5; ++i) AddTrendRecord(i, {1e-9f});
    view::TimeSpanIndexRaw(*doc) = 0;
    MakeView();
    for (int code : {plat::ui::SB_THUMBTRACK, plat::ui::SB_LINERIGHT}) {
        view->SearchMarkB = 1;
        view->OnHScroll(code, kHistoryEnd, view::IDC_HISTORY_BAR);
        EXPECT_LE(view->HistoryPos, kHistoryEnd) << code;
    }
}

}  // namespace
}  // namespace viewtest
