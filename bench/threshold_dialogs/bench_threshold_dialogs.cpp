// One run, three ratios (target in brackets):
//   open_191      opening dialog 191 filled from a set / a plain dialog of
//                 the same template's controls                      (<= 1.5)
//   sheet_page0   the five-page sheet showing page 0 / page 0 alone  (<= 1.2)
//   scan_scroll   one Scan scroll step / setting its 25 texts and 20 check
//                 boxes directly                                     (<= 2.0)
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "alarms/threshold_dialogs.h"
#include "platform/ui/prompts.h"
#include "resources/threshold_dialog_resources.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median of `runs` timings of `f`, in microseconds.
double median(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Medians of `a` and `b` run in turn, so a change in the machine's load
// falls on both alike.
std::pair<double, double> medians(int runs, const std::function<void()>& a, const std::function<void()>& b) {
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        ta.push_back(median(1, a));
        tb.push_back(median(1, b));
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

recipes::SingleSetRequest singleRequest() {
    recipes::SingleSetRequest r;
    for (int row = 1; row < recipes::kAlarmRows; ++row) {
        for (int l = 0; l < 4; ++l) r.set.threshold[row][0][l] = float(l + 1) * 1e-9f, r.set.enable[row][l] = l & 1;
        r.rowFlags[std::size_t(row - 1)] = 1;
    }
    r.judgmentCount = 1;
    r.modeIndex = alarms::kModeTrend;
    return r;
}

int report(const char* name, double measured, double base, double limit) {
    const double ratio = measured / base;
    std::printf("%-12s %9.1f us / %9.1f us = %.2f (target <= %.1f) %s\n", name, measured, base, ratio, limit,
                ratio <= limit ? "ok" : "OVER");
    return ratio <= limit ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    const int runs = 31;
    int over = 0;

    // Opening 191 against a plain dialog with the same controls.
    const recipes::SingleSetRequest req = singleRequest();
    const auto [open191, plain] = medians(runs, [&] {
        alarms::CDlgPresErrSet d;
        alarms::FillSingleSetDialog(req, d);
        d.Create(nullptr, false);
        QApplication::processEvents();
        d.DestroyWindow();
    }, [&] {
        plat::ui::Dialog d(res::PresErrSetTemplate());
        d.Create(nullptr, false);
        QApplication::processEvents();
        d.DestroyWindow();
    });
    over += report("open_191", open191, plain, 1.5);

    // The sheet on page 0 against page 0 alone.
    alarms::ThresholdDialogs dialogs([] { return alarms::ThresholdAppSettings{}; });
    recipes::ConditionSetsRequest sets;
    sets.idle.judgmentCount = 1;
    const auto [sheet, alone] = medians(runs, [&] {
        prompts.PushDialogAction([](QDialog&) { return plat::ui::IDCANCEL; });
        recipes::ConditionSetsRequest r = sets;
        dialogs.RunConditionSets(r);
    }, [&] {
        prompts.PushDialogAction([](QDialog&) { return plat::ui::IDCANCEL; });
        alarms::CPropertySheetPresErrSet s("Error & Warning Output Setting", nullptr, 0);
        alarms::CPropertyPagePresErrSet1 idle;
        idle.m_set = sets.idle;
        s.AddPage(&idle);
        s.DoModal();
    });
    over += report("sheet_page0", sheet, alone, 1.2);

    // A Scan scroll step against setting the same controls directly.
    alarms::CDlgPresErrSetScan scan;
    scan.m_nTypeLastMass = 300;
    scan.m_nScanFirstMass = 1, scan.m_nScanLastMass = 300;
    scan.m_nJudgmentCount = 1;
    for (int m = 1; m <= 300; ++m)
        for (int l = 0; l < 4; ++l) scan.m_set.threshold[m][0][l] = 1e-9f * float(m), scan.m_set.enable[m][l] = l & 1;
    scan.Create(nullptr, false);
    bool down = true;
    bool stepDown = true;
    const auto [step, direct] = medians(runs * 10, [&] {
        if (stepDown) scan.OnRowDown();
        else scan.OnRowUp();
        stepDown = !stepDown;
    }, [&] {
        for (int line = 0; line < 5; ++line) {
            scan.SetDlgItemText(res::kThresholdLineLabelIds[line], "   123");
            for (int l = 0; l < 4; ++l) {
                scan.SetDlgItemText(res::kThresholdLineIds[line][l].edit, down ? " 1.00e-09" : " 2.00e-09");
                scan.CheckDlgButton(res::kThresholdLineIds[line][l].check, down ? 1 : 0);
            }
        }
        down = !down;
    });
    scan.DestroyWindow();
    over += report("scan_scroll", step, direct, 2.0);
    plat::ui::SetPromptBackend(nullptr);
    return over == 0 ? 0 : 1;
}
