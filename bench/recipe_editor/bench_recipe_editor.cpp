// Opening the recipe editor (template 135, set-up, mode switch, first data
// exchange, shown) against a dialog of as many plain controls built by the
// layer in the same run: "x_plain" is the editor's time over the plain
// dialog's (target: within 2). One keystroke in a channel mass field (the
// ratio lists are rebuilt from a full read of the controls) as a share of
// opening the editor: "x_open".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "resources/recipe_editor_resources.h"
#include "tests/recipes/editor_test_support.h"

namespace {

using namespace plat::ui;
using Clock = std::chrono::steady_clock;

// Takes its size and control count from the editor's template but lays the controls out in a grid
// of ten columns, odd positions as edit fields and even ones as labels. Position 13, for example,
// gives x = 3 * 50 + 3 = 153, y = 1 * 13 + 3 = 16 and an edit field with id 3013.
const DialogTemplate& plainTemplate() {
    static const DialogTemplate t = [] {
        const DialogTemplate& editor = res::RecipeEditorTemplate();
        DialogTemplate d{9998, "Plain", "MS Sans Serif", 8, editor.cx, editor.cy, ds::SysMenu, {}};
        int id = 3000;
        for (std::size_t i = 0; i < editor.controls.size(); ++i) {
            const int x = int(i % 10) * 50 + 3, y = int(i / 10) * 13 + 3;
            if (i % 2)
                d.controls.push_back({id++, ControlKind::Edit, "", x, y, 40, 12, cs::TabStop});
            else
                d.controls.push_back({id++, ControlKind::Static, "Label", x, y + 2, 40, 9});
        }
        return d;
    }();
    return t;
}

class PlainDlg : public Dialog {
public:
    PlainDlg() : Dialog(plainTemplate()) {}
    // Indexed by control position, so the template may hold at most 400 controls; the slots of
    // labels stay unused.
    int values[400] = {};

protected:
    void DoDataExchange(DataExchange& dx) override {
        const int n = int(plainTemplate().controls.size());
        // Starts at 1 and steps by 2 to meet just the edit fields. It relies on the template
        // numbering its controls from 3000 in order, so the two must change together.
        for (int i = 1; i < n; i += 2) DDX_Text(&dx, 3000 + i, values[i]);
    }
};

struct Editor {
    recipes::RecipeEditorContext ctx;
    editortest::RecordingDialogs fake;
    std::unique_ptr<RecipeRecord> rec = editortest::sampleRecord(recipes::ModeTrend);
    Editor() { ctx.sensorTypes = editortest::sensorTypes(); }
    // The record is loaded before the window is created, so that the first data exchange has a
    // recipe to show. Pending events are then run, which brings the work Qt has queued for the new
    // window into the measured time.
    std::unique_ptr<recipes::CDlgRcpEdit> open() {
        auto d = std::make_unique<recipes::CDlgRcpEdit>(ctx, fake);
        d->LoadRecipe(*rec);
        d->Create(nullptr, false);
        QCoreApplication::processEvents();
        return d;
    }
};

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_OpenEditorVsPlainDialog(benchmark::State& state) {
    Editor e;
    double plain = 0, editor = 0;
    for (auto _ : state) {
        // The plain dialog runs outside the benchmark's own time, which therefore reports the
        // editor alone; the ratio comes from the separate clock readings.
        state.PauseTiming();
        auto t0 = Clock::now();
        auto* p = new PlainDlg();
        p->Create(nullptr, false);
        QCoreApplication::processEvents();
        delete p;
        plain += ms(t0, Clock::now());
        state.ResumeTiming();
        t0 = Clock::now();
        auto d = e.open();
        // Destroying the dialog belongs to the measured span, as it does for the plain one above.
        d.reset();
        editor += ms(t0, Clock::now());
    }
    state.counters["x_plain"] = plain > 0 ? editor / plain : 0;
}
BENCHMARK(BM_OpenEditorVsPlainDialog)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_KeystrokeInChannelMass(benchmark::State& state) {
    Editor e;
    double open = 0;
    {
        // The mean of five openings is the yardstick for a keystroke, taken before the benchmark's
        // own timing starts.
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            auto d = e.open();
            d.reset();
            open += ms(t0, Clock::now());
        }
        open /= 5;
    }
    auto d = e.open();
    const int field = res::kRecipeChannelIds[0].mass;
    double keys = 0;
    int n = 0;
    bool flip = false;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Alternates between two values, so that a call does not write the text the previous one
        // left.
        d->SetDlgItemText(field, flip ? "12" : "13");
        keys += ms(t0, Clock::now());
        ++n;
        flip = !flip;
    }
    // Mean keystroke over mean opening, both in milliseconds: 1000 keystrokes in 200 ms against an
    // opening of 20 ms give 0.2 / 20 = 0.01.
    state.counters["x_open"] = open > 0 && n > 0 ? (keys / n) / open : 0;
}
BENCHMARK(BM_KeystrokeInChannelMass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when the application object is constructed, so this has to come
    // first. A value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The backend is a local object, so it is unregistered before it goes out of scope.
    plat::ui::SetPromptBackend(nullptr);
    return 0;
}
