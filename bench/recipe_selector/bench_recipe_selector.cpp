// Rebuilding the selector's list (1,000 slots with the inspection option,
// every other one made) against deleting and inserting the same 1,000 rows
// of ready texts and icons into the same list in the same run: "x_direct" is the
// rebuild's time over the direct fill's (target: within 1.5).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/varnix_app.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "resources/recipe_selector_resources.h"
#include "recipes/dialogs/recipe_select_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_RefreshListVsDirectFill(benchmark::State& state) {
    auto app = std::make_unique<CVarnixMVXApp>();
    app->InspectionFlag = 1;
    app->SensorTypeCount = 2;
    std::strcpy(app->SensorTypes[0].name, "TVL083");
    std::strcpy(app->SensorTypes[1].name, "PNQ200");
    for (int s = 0; s < 1000; s += 2) {
        app->Recipe(s).mode = static_cast<std::uint8_t>(1 + s % 6);
        app->Recipe(s).sensorType = static_cast<std::uint8_t>(s % 2);
        app->Recipe(s).setName("Recipe " + std::to_string(s));
    }
    recipes::CDlgRcpSelect dlg(*app);
    dlg.Create(nullptr, false);
    QCoreApplication::processEvents();
    // The texts as the rebuild makes them, ready for the direct fill.
    std::vector<std::array<std::string, 4>> rows;
    for (int r = 0; r < dlg.LvItemCount(1027); ++r)
        rows.push_back({dlg.LvGetItemText(1027, r, 0), dlg.LvGetItemText(1027, r, 1), dlg.LvGetItemText(1027, r, 2),
                        dlg.LvGetItemText(1027, r, 3)});
    const QImage icon = res::RecipeModeIcon(139);
    double rebuild = 0, direct = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        dlg.RefreshList();
        rebuild += ms(t0, Clock::now());
        state.PauseTiming();
        t0 = Clock::now();
        dlg.LvDeleteAllItems(1027);
        for (const auto& row : rows) {
            const int item = dlg.LvInsertItem(1027, -1, row[0]);
            for (int c = 1; c < 4; ++c) dlg.LvSetItemText(1027, item, c, row[std::size_t(c)]);
            plat::ui::LvSetItemImage(dlg, 1027, item, icon);
        }
        direct += ms(t0, Clock::now());
        state.ResumeTiming();
    }
    state.counters["x_direct"] = direct > 0 ? rebuild / direct : 0;
}
BENCHMARK(BM_RefreshListVsDirectFill)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::ui::SetPromptBackend(nullptr);
    return 0;
}
