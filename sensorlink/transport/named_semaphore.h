#pragma once
// A counting semaphore shared by every process of one user under a name, that
// never loses units when a holder dies.
//
// The units are robust process-shared mutexes in a small file mapped from a
// private folder of the user's runtime directory; holding a unit means
// holding its mutex. Taking and returning a free unit costs no system call
// (every exchange with a sensor takes one). A unit whose holder died is
// handed to the next taker, so a crash returns its units at once, unlike
// POSIX named semaphores, which keep their count until unlinked. Within a
// process each unit is handed to one holder at a time; a unit is returned
// by the thread that took it.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sensorlink {

class NamedSemaphore {
public:
    // `count` units (at least 1). When the lock files cannot be used (no
    // writable runtime folder) the semaphore still limits this process's
    // holders and `shared()` is false.
    NamedSemaphore(std::string name, int count);
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // Takes one unit, waiting up to `waitMs` milliseconds of the program's
    // clock (negative: forever). True when a unit was taken.
    bool acquire(int waitMs);
    // Returns one unit taken by acquire() in this process.
    void release();

    int count() const { return static_cast<int>(slots_.size()); }
    bool shared() const { return shared_; }
    const std::string& folder() const { return folder_; }
    // Folder that holds the unit files of a name (the runtime directory's
    // "corvane-sem-" + the name with every character outside [A-Za-z0-9_-]
    // made "_").
    static std::string folderFor(const std::string& name);

private:
    struct Slot {
        bool taken = false;
        std::thread::id holder;
    };
    struct Units;
    std::string name_;
    std::string folder_;
    std::vector<Slot> slots_;
    Units* units_ = nullptr;   // the mapped file; null when not shared
    bool shared_ = false;
    std::mutex m_;

    bool tryTake();
};

// Units of the sensor network's semaphore for a processor count: 1..32.
int SemaphoreCountFor(int processors);

}  // namespace sensorlink
