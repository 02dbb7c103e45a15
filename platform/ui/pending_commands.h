#pragma once
// Commands a window shows before the work behind them exists. Each is grey
// under a rule that names the work it waits for, so that nothing on the
// screen is a button that silently does nothing, and a command census can
// tell such a command from one nobody wired.
#include <string>

namespace plat::ui {

class CommandTarget;

struct PendingCommand {
    int id = 0;
    std::string until;   // the name of the work that will carry it out
    std::string what;    // what the command will do then
};

// Installs on `target` the update rule that keeps `id` grey and records why.
void GreyUntil(CommandTarget& target, int id, const std::string& until, const std::string& what);

// The rule recorded for `id`, null when it has none.
const PendingCommand* PendingRuleOf(int id);

}  // namespace plat::ui
