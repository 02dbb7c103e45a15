#pragma once
// Tests of dialogs and commands whose message boxes and dialogs go to a
// scripted prompt backend instead of the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/prompts.h"

namespace testsupport {

// The message boxes `prompts` recorded, as "caption|text", and forgets them
// so the next call sees only newer ones.
inline std::vector<std::string> takeBoxes(plat::ui::ScriptedBackend& prompts) {
    std::vector<std::string> out;
    for (auto& r : prompts.Records())
        if (r.kind == plat::ui::PromptRecord::Kind::Box)
            out.push_back(r.caption + "|" + r.text);
    prompts.ClearRecords();
    return out;
}

// A test whose prompts are answered by `prompts` while it runs.
class ScriptedPromptTest : public ::testing::Test {
protected:
    void SetUp() override { plat::ui::SetPromptBackend(&prompts); }
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    // The boxes shown since the last call, as "caption|text".
    std::vector<std::string> boxes() { return takeBoxes(prompts); }

    plat::ui::ScriptedBackend prompts;
};

}  // namespace testsupport
