#pragma once
// Text files as the program writes and reads them: each '\n' written becomes
// CR LF (so "\r\n" written becomes CR CR LF, as a text-mode stream would do);
// lines are read with CR LF or LF endings.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class TextFile {
public:
    enum Mode { Read, Write, Append };
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    TextFile(TextFile&& o) noexcept;
    TextFile& operator=(TextFile&& o) noexcept;

    bool open(const std::string& path, Mode mode);
    bool isOpen() const { return fp_ != nullptr; }
    void close();
    // Writes `text` translating each '\n' into CR LF. False on a failed write.
    bool write(std::string_view text);
    bool writeLine(std::string_view text) { return write(std::string(text) + "\n"); }
    // Next line without its line end (CR LF or LF); nullopt at end of file.
    std::optional<std::string> readLine();
    bool flush();
    long long size() const;
    bool failed() const { return failed_; }

private:
    std::FILE* fp_ = nullptr;
    bool failed_ = false;
};

// Splits bytes into lines at LF, dropping one CR before each LF; a final
// line end does not start another (empty) line.
std::vector<std::string> splitLines(std::string_view bytes);
// Whole file as lines (CR LF or LF); nullopt when it cannot be read.
std::optional<std::vector<std::string>> readLines(const std::string& path);
// Whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);
// Why a file that exists cannot be read (an errno: EACCES, EISDIR, ...);
// 0 when it can be read or is not there at all.
int unreadableReason(const std::string& path);
// Replaces `path` atomically with `bytes` (temporary file, fsync, rename).
// A file that exists but cannot be read is never replaced: what it holds was
// never seen, so the write fails with the reason it cannot be read. A path
// that is a symbolic link replaces the link's target in the target's own
// folder; the link stays.
[[nodiscard]] bool writeFileAtomic(const std::string& path, std::string_view bytes);

// Finds `name` in `folder` ignoring case ("SemAdj3.txt" finds "SEMADJ3.TXT").
// `name` may hold sub-folders ("sub/x.ini") but never "..": the lookup stays
// inside `folder`. Returns the full path of the existing file, or nullopt.
std::optional<std::string> findFileNoCase(const std::string& folder, const std::string& name);

}  // namespace plat
