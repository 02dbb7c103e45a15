/*
 * Carries out the board calls on a folder: device writes become files, LED words are made up from
 * a "faults" file, and each call leaves a line in a journal. Open picks the folder if none was
 * given and hands out the path number that the other calls check. A mutex covers each public board
 * call, since they share the folder, the path and the open flag. Results are 0 for success, 1 for
 * a refused path or open, 2 for a requested fault, 3 for bad write arguments and 4 for a failed
 * file write.
 */
#include "bridge/cclink_board.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/ipc/local_channel.h"

namespace bridge {

namespace {
// A steady clock keeps journal times in order when the system time is changed; only their
// differences mean anything.
std::int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes a whole file through a temporary beside it and a rename, so a
// reader sees the old bytes or the new, never a mix.
bool replaceFile(const std::string& path, const void* data, std::size_t size) {
    // The temporary lies in the same folder because rename replaces a file atomically only within
    // one file system. Its name is fixed, so two writers of one path must not overlap; WriteDevice
    // holds the lock for this.
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    // write may take only part of the data or be interrupted by a signal, so the loop goes on from
    // where it stopped.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    // close can still report a write error, so it is checked before the rename puts the new bytes
    // in place of the old.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
}  // namespace

std::string FolderBoard::DefaultFolder(std::uint32_t channel) {
    return ipc::runtimeDir() + "cclink-board-" + std::to_string(channel) + "/";
}

FolderBoard::FolderBoard(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

// Searches the kept "write" lines for this device code. "write 5 100" fails only number 100 of
// code 5, while "write 5" fails every number of it.
bool FolderBoard::Faults::writeFails(int code, int number) const {
    std::istringstream in(writes);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        int c = 0;
        if (!(words >> w >> c) || c != code)
            continue;
        int n = 0;
        if (!(words >> n) || n == number)
            return true;
    }
    return false;
}

// The file is read afresh whenever a call needs it, so an edit works from the next call on. A
// missing file yields no lines and therefore no faults.
FolderBoard::Faults FolderBoard::readFaults() const {
    Faults f;
    std::ifstream in(folder_ + "faults");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string w;
        if (!(words >> w))
            continue;
        if (w == "open")
            f.open = true;
        else if (w == "reset")
            f.reset = true;
        else if (w == "leds")
            f.leds = true;
        else if (w == "run-off")
            f.runOff = true;
        else if (w == "err-on")
            f.errOn = true;
        else if (w == "write")
            f.writes += line + "\n";
    }
    return f;
}

void FolderBoard::journal(const char* call, const std::string& code, const std::string& number,
                          const std::string& size, int result) {
    // Before the first Open the folder may be unknown, and such a call is not journaled.
    if (folder_.empty())
        return;
    const std::string path = folder_ + "journal";
    // One older journal is kept: the rename overwrites the previous "journal.1". lstat with the
    // regular file test keeps a link from being rolled.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kJournalRoll)
        ::rename(path.c_str(), (path + ".1").c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%lld %s %s %s %s %d\n", static_cast<long long>(monotonicMs()),
                                call, code.c_str(), number.c_str(), size.c_str(), result);
    // snprintf returns the length it wanted, which can exceed the buffer; the minimum keeps write
    // within the 159 characters stored. A failed write is ignored so that journaling never changes
    // a call's result.
    if (n > 0)
        (void)!::write(fd, line, std::size_t(std::min<int>(n, int(sizeof line) - 1)));
    ::close(fd);
}

int FolderBoard::Open(std::uint32_t channel, int mode, std::int32_t* path) {
    std::lock_guard<std::mutex> lock(m_);
    // Only an empty folder is filled in, so a later Open with another channel stays in the first
    // folder.
    if (folder_.empty())
        folder_ = DefaultFolder(channel);
    int result = 0;
    if (!path || mode != -1 || !plat::makeDirs(folder_))
        result = 1;
    else if (readFaults().open)
        result = 2;
    if (result == 0) {
        opened_ = true;
        // The added 0x10000 means a path is never 0: channel 151 gives 65687. Only the low 16 bits
        // of the channel count.
        path_ = std::int32_t(0x10000 + (channel & 0xFFFF));
        *path = path_;
    }
    journal("open", "-", std::to_string(channel), "-", result);
    return result;
}

int FolderBoard::Reset(std::int32_t path) {
    std::lock_guard<std::mutex> lock(m_);
    const int result = !validPath(path) ? 1 : readFaults().reset ? 2 : 0;
    journal("reset", "-", "-", "-", result);
    return result;
}

int FolderBoard::WriteDevice(std::int32_t path, int /*network*/, int /*station*/, int code, int number,
                             std::int32_t* size, const void* data) {
    std::lock_guard<std::mutex> lock(m_);
    int result = 0;
    // A missing size becomes -1, which the check below refuses and the journal can still show.
    const std::int32_t bytes = size ? *size : -1;
    // The order decides which result is reported: a bad path comes before bad arguments, and both
    // come before a requested fault. Code 5 and number 100 go to "5_100.bin", replaced whole, so a
    // shorter write leaves nothing of a longer one.
    if (!validPath(path))
        result = 1;
    else if (!size || !data || bytes <= 0 || bytes > kBoardMaxWrite || number < 0 || code < 0)
        result = 3;
    else if (readFaults().writeFails(code, number))
        result = 2;
    else if (!replaceFile(folder_ + std::to_string(code) + "_" + std::to_string(number) + ".bin", data,
                          std::size_t(bytes)))
        result = 4;
    journal("write", std::to_string(code), std::to_string(number), std::to_string(bytes), result);
    return result;
}

int FolderBoard::ReadLeds(std::int32_t path, std::uint16_t* words) {
    std::lock_guard<std::mutex> lock(m_);
    int result = 0;
    // On any failure the caller's words stay untouched; on success the buffer must hold kLedWords
    // entries.
    if (!validPath(path) || !words) {
        result = 1;
    } else {
        const Faults f = readFaults();
        if (f.leds) {
            result = 2;
        } else {
            for (int i = 0; i < kLedWords; ++i)
                words[i] = 0;
            // Without faults word 0 is 1 and the rest are 0; "run-off" clears word 0 and "err-on"
            // sets word 3.
            words[0] = f.runOff ? 0 : 1;
            words[3] = f.errOn ? 1 : 0;
        }
    }
    journal("leds", "-", "-", "-", result);
    return result;
}

int FolderBoard::Close(std::int32_t path) {
    std::lock_guard<std::mutex> lock(m_);
    const int result = validPath(path) ? 0 : 1;
    // A refused path leaves the open state as it was.
    if (result == 0)
        opened_ = false;
    journal("close", "-", "-", "-", result);
    return result;
}

}  // namespace bridge
