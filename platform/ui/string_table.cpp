/*
 * Keeps two process-wide tables, texts by id and dialog templates by id, behind one mutex, so
 * registering and looking up may happen on different threads. The generation counter is atomic and
 * read without the lock.
 */
#include "platform/ui/string_table.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/ui/dialog_template.h"

namespace plat::ui {
namespace {
std::mutex g_mutex;
std::atomic<unsigned> g_generation{0};

std::map<int, std::string>& strings() {
    static std::map<int, std::string> s = {
        {61712, "Enter an integer."},
        {61713, "Enter a number."},
        {61714, "Enter an integer between %1 and %2."},
        {61715, "Enter a number between %1 and %2."},
        {61716, "Enter no more than %1 characters."},
    };
    return s;
}

std::map<int, const DialogTemplate*>& templates() {
    static std::map<int, const DialogTemplate*> t;
    return t;
}
}  // namespace

void RegisterStrings(const std::vector<StringEntry>& entries) {
    std::lock_guard lock(g_mutex);
    for (const auto& e : entries)
        strings()[e.id] = e.text ? e.text : "";
    // Goes up once per call, not per entry, and after the texts are stored.
    ++g_generation;
}

unsigned StringTableGeneration() { return g_generation.load(); }

std::string LoadString(int id) {
    std::lock_guard lock(g_mutex);
    auto it = strings().find(id);
    // The copy is made under the lock, so a later replacement cannot touch it.
    return it == strings().end() ? std::string() : it->second;
}

bool HasString(int id) {
    std::lock_guard lock(g_mutex);
    return strings().count(id) != 0;
}

void RegisterDialogTemplate(const DialogTemplate& t) {
    std::lock_guard lock(g_mutex);
    // Keeps the address, not a copy: the template must outlive its use here.
    templates()[t.id] = &t;
}

const DialogTemplate* FindDialogTemplate(int id) {
    std::lock_guard lock(g_mutex);
    auto it = templates().find(id);
    return it == templates().end() ? nullptr : it->second;
}

}  // namespace plat::ui
