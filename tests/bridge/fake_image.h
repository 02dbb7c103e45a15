#pragma once
// A process-wide stand-in for the image library's entries: words in memory,
// a switchable check, and a record of the order of the calls.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/transfer.h"
#include "platform/plcimage/kavlet.h"

namespace fakeimage {

inline std::array<std::atomic<std::uint16_t>, 1 << 20>& words() {
    static std::array<std::atomic<std::uint16_t>, 1 << 20> w{};
    return w;
}
inline std::atomic<int>& checkResult() {
    static std::atomic<int> c{1};
    return c;
}
inline std::atomic<bool>& closed() {
    static std::atomic<bool> c{false};
    return c;
}
inline std::atomic<int>& callsAfterClose() {
    static std::atomic<int> c{0};
    return c;
}
inline std::atomic<int>& opens() {
    static std::atomic<int> c{0};
    return c;
}

inline void reset() {
    for (auto& w : words())
        w.store(0);
    checkResult() = 1;
    closed() = false;
    callsAfterClose() = 0;
    opens() = 0;
}
inline void put(int address, int value) { words()[std::size_t(address) & 0xFFFFF].store(std::uint16_t(value)); }

extern "C" inline int GetData(char device, int address) {
    if (closed())
        ++callsAfterClose();
    if (device != 'D' || address < 0 || address >= (1 << 20))
        return 0;
    return words()[std::size_t(address)].load();
}
extern "C" inline int Check() {
    if (closed())
        ++callsAfterClose();
    return checkResult().load();
}
extern "C" inline int Open() {
    ++opens();
    return 1;
}
extern "C" inline int Close() {
    closed() = true;
    return 0;
}

inline bridge::ImageReader reader() { return {&GetData, &Check}; }

// A binder whose library is the fake image (or fails to load).
inline void fill(plcimage::TableBinder& b) {
    b.table["KavletGetData"] = reinterpret_cast<void*>(&GetData);
    b.table["KavletCheck"] = reinterpret_cast<void*>(&Check);
    b.table["KavletOpen"] = reinterpret_cast<void*>(&Open);
    b.table["KavletClose"] = reinterpret_cast<void*>(&Close);
}

}  // namespace fakeimage
