/*
 * Plays the PLC library in memory: reads and writes of data go to one shared word map, and calls
 * are logged for tests to inspect. The entries are plain functions without a context argument, so
 * they share a single state object, guarded by its mutex. Tests call reset() first, script words
 * and transfer modes, run a link on the bound entries, then query the log.
 */
#include "tests/plant/fake_kavlet.h"

namespace fakeplc {
namespace {

// The caller must already hold the state mutex, which is not recursive, so this function does not
// lock. Counts keep rising after the call list reaches its limit, so countOf() stays exact when
// calls() is cut short.
void record(const char* name, int address = 0, int value = 0, int count = 0) {
    State& s = state();
    if (s.closed)
        ++s.callsAfterClose;
    ++s.counts[name];
    if (s.calls.size() < kMaxRecorded)
        s.calls.push_back({name, address, value, count});
}

int fOpen() {
    std::lock_guard l(state().m);
    record("KavletOpen");
    return 1;
}
int fClose() {
    std::lock_guard l(state().m);
    // Logged before the flag is set, so the first close does not count as a call after close; a
    // second one does. Only reset() clears the flag, not a new open.
    record("KavletClose");
    state().closed = true;
    return 0;
}
int fCheck() {
    std::lock_guard l(state().m);
    record("KavletCheck");
    return 1;
}
int fGetMode(int, int) {
    std::lock_guard l(state().m);
    record("KavletGetMode");
    State& s = state();
    // Scripted modes are used up one per call: with 2 and 3 queued, successive calls give 2, 3, 0,
    // 0.
    if (s.modes.empty())
        return 0;
    int v = s.modes.front();
    s.modes.pop_front();
    return v;
}
int fPutMode(int, int, int) {
    std::lock_guard l(state().m);
    record("KavletPutMode");
    return 0;
}
int fGetData(char, int a) {
    // Polling reads can flood the log; with recordGets off they are neither listed nor counted,
    // nor noticed after a close.
    std::lock_guard l(state().m);
    if (state().recordGets)
        record("KavletGetData", a);
    auto it = state().words.find(a);
    return it == state().words.end() ? 0 : it->second;
}
int fPutData(char, int a, int v) {
    std::lock_guard l(state().m);
    record("KavletPutData", a, v);
    // Words keep 16 bits, so -1 is stored and read back as 65535, while the log keeps the value as
    // passed.
    state().words[a] = v & 0xFFFF;
    return 0;
}
int fPutCommand(char, int a, int v) {
    std::lock_guard l(state().m);
    record("KavletPutCommand", a, v);
    state().words[a] = v & 0xFFFF;
    return 0;
}
int fPutRecipe(char, int first, int count, int* values, int, int, int) {
    std::lock_guard l(state().m);
    record("KavletPutRecipe", first, 0, count);
    // A block is logged as one call but fills consecutive words: first 100 and count 3 write 100,
    // 101 and 102.
    for (int i = 0; i < count; ++i)
        state().words[first + i] = values[i] & 0xFFFF;
    return 0;
}

}  // namespace

State& state() {
    // Never destroyed: links held in static storage may still close at exit.
    static State* s = new State;
    return *s;
}

void reset() {
    State& s = state();
    // Fields are cleared one by one because the mutex lives in the same object and is held
    // meanwhile.
    std::lock_guard l(s.m);
    s.words.clear();
    s.calls.clear();
    s.counts.clear();
    s.modes.clear();
    s.recordGets = true;
    s.closed = false;
    s.callsAfterClose = 0;
}

plcimage::TableBinder binder(const std::set<std::string>& missing) {
    plcimage::TableBinder b;
    const std::pair<const char*, void*> all[] = {
        {"KavletOpen", reinterpret_cast<void*>(&fOpen)},
        {"KavletClose", reinterpret_cast<void*>(&fClose)},
        {"KavletCheck", reinterpret_cast<void*>(&fCheck)},
        {"KavletGetMode", reinterpret_cast<void*>(&fGetMode)},
        {"KavletPutMode", reinterpret_cast<void*>(&fPutMode)},
        {"KavletGetData", reinterpret_cast<void*>(&fGetData)},
        {"KavletPutData", reinterpret_cast<void*>(&fPutData)},
        {"KavletPutCommand", reinterpret_cast<void*>(&fPutCommand)},
        {"KavletPutRecipe", reinterpret_cast<void*>(&fPutRecipe)},
    };
    for (const auto& [name, fn] : all)
        if (!missing.count(name))
            b.table[name] = fn;
    return b;
}

std::vector<Call> calls() {
    // Returns a copy made under the lock, so a test can walk it while a link's thread goes on
    // recording.
    std::lock_guard l(state().m);
    return state().calls;
}

int word(int address) {
    std::lock_guard l(state().m);
    auto it = state().words.find(address);
    return it == state().words.end() ? 0 : it->second;
}

void setWord(int address, int value) {
    // Changes the word without logging, so values set by the test do not mix with the link's own
    // writes.
    std::lock_guard l(state().m);
    state().words[address] = value & 0xFFFF;
}

int countOf(const std::string& name) {
    std::lock_guard l(state().m);
    auto it = state().counts.find(name);
    return it == state().counts.end() ? 0 : it->second;
}

plcimage::KavletEntries entries() {
    plcimage::TableBinder b = binder();
    plcimage::KavletEntries e;
    for (const char* n : plcimage::kKavletExports)
        e.Set(n, b.Resolve(n));
    return e;
}

}  // namespace fakeplc
