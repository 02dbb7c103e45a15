#pragma once
// A recording stand-in for the shared-memory library: the nine entries work
// on a word map and record every call; the peer's transfer states are
// scripted. One per process (the entries are plain functions).
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/plcimage/kavlet.h"

namespace fakeplc {

inline constexpr std::size_t kMaxRecorded = 200000;

struct Call {
    std::string name;
    int address = 0;
    int value = 0;
    int count = 0;
};

struct State {
    std::mutex m;
    std::map<int, int> words;
    std::vector<Call> calls;     // the first kMaxRecorded calls
    std::map<std::string, int> counts;
    std::deque<int> modes;       // GetMode answers, then 0
    bool recordGets = true;
    bool closed = false;
    int callsAfterClose = 0;
};

State& state();
void reset();
// The binder with every entry, less the names in `missing`.
plcimage::TableBinder binder(const std::set<std::string>& missing = {});
// Every entry of the library bound to this stand-in (a link opens on them).
plcimage::KavletEntries entries();
std::vector<Call> calls();
int word(int address);
void setWord(int address, int value);
int countOf(const std::string& name);

}  // namespace fakeplc
