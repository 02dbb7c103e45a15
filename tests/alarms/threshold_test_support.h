#pragma once
// Requests and prompt helpers shared by the threshold dialog tests.
#include <cstring>
#include <string>
#include <vector>

#include "alarms/threshold_dialogs.h"
#include "platform/ui/prompts.h"
#include "recipes/editor/recipe_setting_dialogs.h"

namespace thrtest {

// Every byte of `a` set to a pattern that no dialog writes, so untouched
// bytes can be compared.
template <class T>
void fillPattern(T& a, unsigned char seed) {
    auto* p = reinterpret_cast<unsigned char*>(&a);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(seed + i * 7);
}

template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct Prompts {
    plat::ui::ScriptedBackend backend;
    Prompts() { plat::ui::SetPromptBackend(&backend); }
    ~Prompts() { plat::ui::SetPromptBackend(nullptr); }
    // The boxes since the last call, as "caption|text".
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& r : backend.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.caption + "|" + r.text);
        backend.ClearRecords();
        return out;
    }
};

inline alarms::ThresholdDialogs dialogsWith(alarms::ThresholdAppSettings s) {
    return alarms::ThresholdDialogs([s] { return s; });
}

}  // namespace thrtest
