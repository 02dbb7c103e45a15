// The He calibration log window's lines and scrolling: however small the
// window, at least one row and one column show; scrolling by any amount,
// by key or by bar, keeps the first line and column inside the log; a
// count outside the log's size never reads past it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "calibration/he_log_window.h"
#include "document/history_files.h"

namespace {

// A log of `count` records (the rest of the document's 100 left empty).
std::unique_ptr<CHistoryDoc> logOf(int count) {
    auto d = std::make_unique<CHistoryDoc>(1);
    d->Count = count;
    for (int i = 0; i < doc::kHeCalibLogSize; ++i) {
        doc::HeCalibLogRecord& r = d->Records[i];
        std::snprintf(r.Date, sizeof r.Date, "2024/01/%02d", i % 28 + 1);
        std::snprintf(r.Time, sizeof r.Time, "04:00:%02d", i % 60);
        r.InitialSetCurrent = 1e-9f;
        r.TargetedCurrent = 9.9e-10f;
        r.SemVoltage = -1.54f;
        std::snprintf(r.EndState, sizeof r.EndState, "Normal end");
    }
    return d;
}

void expectInside(const calib::CHistoryView& v, const std::string& what) {
    EXPECT_GE(v.VisibleRows(), 1) << what;
    EXPECT_GE(v.VisibleColumns(), 1) << what;
    EXPECT_GE(v.FirstLine(), 0) << what;
    EXPECT_LE(v.FirstLine(), v.LineMaximum()) << what;
    EXPECT_LE(v.LineMaximum(), std::max(0, int(v.Lines().size()) - 1)) << what;
    EXPECT_GE(v.FirstColumn(), 0) << what;
}

void key(calib::CHistoryView& v, int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&v, &e);
}

}  // namespace

TEST(HeLogWindow, CountOutsideTheLogTakesTheNearestEnd) {
    const struct {
        int count;
        std::size_t lines;
    } cases[] = {{INT_MIN, 1}, {-1, 1}, {0, 1}, {1, 2}, {99, 100}, {100, 101}, {101, 101}, {INT_MAX, 101}};
    for (const auto& c : cases) {
        auto d = logOf(c.count);
        const auto lines = calib::HeLogLines(d->Records, d->Count);
        EXPECT_EQ(lines.size(), c.lines) << c.count;
        if (c.lines == 1) EXPECT_EQ(lines[0], "Log data does not exist.");
    }
    EXPECT_EQ(calib::HeLogLines(nullptr, 5), std::vector<std::string>{"Log data does not exist."});
}

TEST(HeLogWindow, ScrollingStaysInsideTheLogAtAnySize) {
    const struct {
        int width, height;
    } sizes[] = {{0, 0}, {1, 1}, {30, 30}, {200, 15}, {15, 200}, {900, 220}, {3000, 3000}};
    const int moves[] = {INT_MIN, -1000, -1, 0, 1, 7, 1000, INT_MAX};
    for (int count : {0, 1, 12, 100}) {
        for (const auto& s : sizes) {
            auto d = logOf(count);
            calib::CHistoryView v(*d);
            v.resize(s.width, s.height);
            v.show();
            QApplication::processEvents();
            const std::string what = std::to_string(count) + " records, " + std::to_string(s.width) + "x" +
                                     std::to_string(s.height);
            expectInside(v, what);
            for (int m : moves) {
                v.ScrollLines(m);
                expectInside(v, what + " lines " + std::to_string(m));
                v.ScrollColumns(m);
                expectInside(v, what + " columns " + std::to_string(m));
                v.repaint();
            }
            v.ScrollLines(INT_MIN);
            EXPECT_EQ(v.FirstLine(), 0) << what;
            v.ScrollColumns(INT_MAX);
            for (int k : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Home, Qt::Key_Up, Qt::Key_PageDown}) {
                key(v, k);
                expectInside(v, what + " key " + std::to_string(k));
            }
            key(v, Qt::Key_End);
            EXPECT_EQ(v.FirstLine(), v.LineMaximum()) << what;
            // The bars move the view the same way, within their ranges.
            auto bars = v.findChildren<QScrollBar*>();
            ASSERT_EQ(bars.size(), 2);
            for (QScrollBar* b : bars) {
                b->setValue(b->maximum());
                expectInside(v, what + " bar end");
                b->setValue(b->minimum());
                expectInside(v, what + " bar start");
            }
            EXPECT_EQ(v.FirstLine(), 0) << what;
            EXPECT_EQ(v.FirstColumn(), 0) << what;
        }
    }
}

// A log that shrinks under the window (a reload of fewer records) pulls the
// first line back inside; one that grows keeps following its end.
TEST(HeLogWindow, ReloadKeepsTheFirstLineInside) {
    auto d = logOf(100);
    calib::CHistoryView v(*d);
    v.resize(400, 120);
    v.show();
    QApplication::processEvents();
    ASSERT_GT(v.LineMaximum(), 0);
    v.ScrollLines(INT_MAX);
    const struct {
        int count;
        const char* what;
    } reloads[] = {{3, "fewer"}, {0, "none"}, {-7, "damaged"}, {100, "full again"}, {1000, "damaged high"}};
    for (const auto& r : reloads) {
        d->Count = r.count;
        v.BuildLines();
        expectInside(v, r.what);
        v.repaint();
    }
}

// Paging in a window shorter or narrower than one line still moves by one.
TEST(HeLogWindow, PagingWithLessThanOneRowMovesOneLine) {
    auto d = logOf(100);
    calib::CHistoryView v(*d);
    v.resize(0, 0);
    v.show();
    QApplication::processEvents();
    ASSERT_EQ(v.VisibleRows(), 1);
    ASSERT_EQ(v.VisibleColumns(), 1);
    ASSERT_EQ(v.LineMaximum(), 100);
    key(v, Qt::Key_End);
    ASSERT_EQ(v.FirstLine(), 100);
    key(v, Qt::Key_PageUp);
    EXPECT_EQ(v.FirstLine(), 99);
    key(v, Qt::Key_PageDown);
    EXPECT_EQ(v.FirstLine(), 100);
    v.ScrollColumns(1);
    EXPECT_EQ(v.FirstColumn(), 1);
}
