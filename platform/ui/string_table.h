#pragma once
// String tables: texts by id, registered by the resource tables of a program.
#include <string>
#include <utility>
#include <vector>

namespace plat::ui {

struct StringEntry {
    int id;
    const char* text;
};

// Adds (or replaces) entries; any thread, usually once at start.
void RegisterStrings(const std::vector<StringEntry>& entries);
// The text of `id`; empty when none is registered.
std::string LoadString(int id);
bool HasString(int id);
// Counts registrations: a holder of texts taken from the table (tool tips,
// status prompts) compares it to see whether texts came after it took them.
unsigned StringTableGeneration();

}  // namespace plat::ui
