#pragma once
// A prompt backend for program tests that must see whether a box keeps a
// measuring unit waiting: each box is answered from the script, but first,
// while it stands open, `whileOpen` runs (the program's clock moved on, its
// timers fired), and what the simulated unit received before and during the
// box is kept with it. A box shown inside a reply of a unit that measures on
// sees no data request while it is open; one shown after the reply sees them
// go on at their period, and one shown after the stop follows an "SP".
#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/prompts.h"
#include "tools/sensorsim/sim_engine.h"

namespace testsupport {

class BoxWatch final : public plat::ui::PromptBackend {
public:
    struct Seen {
        std::string caption, text, holds;
        std::vector<std::string> before;   // the unit's commands up to the box
        std::vector<std::string> during;   // those sent while it stood open
        // The unit was asked for data while the box was open, or stopped:
        // "SP" after its last data request before the box, or (the stop
        // goes out on a command thread) the first of the two while it stood
        // open.
        bool unitNotHeld() const {
            if (std::count(during.begin(), during.end(), "DD") >= 2)
                return true;
            const auto sp = std::find(before.rbegin(), before.rend(), "SP");
            const auto dd = std::find(before.rbegin(), before.rend(), "DD");
            if (sp != before.rend() && sp < dd)
                return true;
            const auto next = std::find_if(during.begin(), during.end(),
                                           [](const std::string& c) { return c == "SP" || c == "DD"; });
            return next != during.end() && *next == "SP";
        }
    };

    BoxWatch(plat::ui::ScriptedBackend& script, sensorsim::SimEngine& sim, int sensor = 1)
        : script_(script), sim_(sim), sensor_(sensor) {}

    int ShowBox(const plat::ui::BoxRequest& r) override {
        Seen s{r.caption, r.text, r.holds, sim_.commands(sensor_), {}};
        if (whileOpen && depth_ == 0) {
            ++depth_;
            whileOpen();
            --depth_;
        }
        const auto after = sim_.commands(sensor_);
        s.during.assign(after.begin() + long(std::min(s.before.size(), after.size())), after.end());
        seen.push_back(std::move(s));
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return script_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    void Beep(plat::ui::UINT type) override { script_.Beep(type); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }

    // What runs while each box stands open (not again for a box inside it).
    std::function<void()> whileOpen;
    std::vector<Seen> seen;

private:
    plat::ui::ScriptedBackend& script_;
    sensorsim::SimEngine& sim_;
    int sensor_;
    int depth_ = 0;
};

}  // namespace testsupport
