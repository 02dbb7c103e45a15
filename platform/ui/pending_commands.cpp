#include "platform/ui/pending_commands.h"

#include <map>

#include "platform/ui/frame.h"

namespace plat::ui {

namespace {
// Filled on the window thread as the windows install their rules; a rule
// stays recorded when its window goes (the next window installs the same).
std::map<int, PendingCommand>& rules() {
    static std::map<int, PendingCommand> r;
    return r;
}
}  // namespace

void GreyUntil(CommandTarget& target, int id, const std::string& until, const std::string& what) {
    rules()[id] = PendingCommand{id, until, what};
    target.OnUpdateCommand(id, [](CmdUI& ui) { ui.Enable(false); });
}

const PendingCommand* PendingRuleOf(int id) {
    const auto it = rules().find(id);
    return it == rules().end() ? nullptr : &it->second;
}

}  // namespace plat::ui
