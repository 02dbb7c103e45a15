#include "platform/core/text_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Folder part of a path ("." when there is none), used to place the temporary
// file of an atomic replace beside its target (rename() needs one file system).
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TextFile::~TextFile() { close(); }

TextFile::TextFile(TextFile&& o) noexcept : fp_(o.fp_), failed_(o.failed_) { o.fp_ = nullptr; }

TextFile& TextFile::operator=(TextFile&& o) noexcept {
    if (this != &o) {
        close();
        fp_ = o.fp_;
        failed_ = o.failed_;
        o.fp_ = nullptr;
    }
    return *this;
}

bool TextFile::open(const std::string& path, Mode mode) {
    close();
    failed_ = false;
    const char* how = mode == Read ? "rb" : mode == Write ? "wb" : "ab";
    fp_ = std::fopen(path.c_str(), how);
    return fp_ != nullptr;
}

void TextFile::close() {
    if (fp_) {
        if (std::fclose(fp_) != 0)
            failed_ = true;
        fp_ = nullptr;
    }
}

bool TextFile::write(std::string_view text) {
    if (!fp_) {
        failed_ = true;
        return false;
    }
    // Translate in one buffer so a line costs one fwrite.
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    if (std::fwrite(out.data(), 1, out.size(), fp_) != out.size()) {
        failed_ = true;
        return false;
    }
    return true;
}

std::optional<std::string> TextFile::readLine() {
    if (!fp_)
        return std::nullopt;
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(fp_)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool TextFile::flush() {
    if (!fp_ || std::fflush(fp_) != 0) {
        failed_ = true;
        return false;
    }
    return true;
}

long long TextFile::size() const {
    if (!fp_)
        return -1;
    struct stat st {};
    if (::fstat(::fileno(fp_), &st) != 0)
        return -1;
    // Buffered bytes not yet flushed count too.
    long pos = std::ftell(fp_);
    return std::max<long long>(st.st_size, pos);
}

std::optional<std::string> readFileBytes(const std::string& path) {
    // Read straight into the string, sized from the file: a stream would
    // allocate a buffer of its own and copy through it, for every settings
    // file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // One byte more than the file holds, so a file read whole needs no growth
    // before the read that meets its end.
    std::string bytes(regular ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t(4096), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        std::size_t len = stop - start;
        if (len > 0 && bytes[start + len - 1] == '\r')
            --len;
        lines.emplace_back(bytes.substr(start, len));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::optional<std::vector<std::string>> readLines(const std::string& path) {
    auto bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return splitLines(*bytes);
}

int unreadableReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;  // not there (or its folder cannot be searched: nothing to keep)
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno ? errno : EACCES;
    ::close(fd);
    return 0;
}

namespace {

// The file a path names after its symbolic links (the path itself when it
// is none): a settings file kept as a link is replaced where the link
// points, and the link stays.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string to(std::size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0)
            return path;
        to.resize(std::size_t(n));
        path = !to.empty() && to.front() == '/' ? to : folderOf(path) + "/" + to;
    }
    return path;
}

}  // namespace

bool writeFileAtomic(const std::string& given, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string path = linkTarget(given);
    if (const int why = unreadableReason(path)) {
        errno = why;
        return false;
    }
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" +
                      std::to_string(counter.fetch_add(1));
    // Keep the permissions of the file being replaced, else the usual 0666 & umask.
    mode_t mode = 0666;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        mode = st.st_mode & 07777;
    }
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // errno of the first failure is the reason the caller reports.
    int error = 0;
    bool good = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!good)
        error = errno;
    if (::close(fd) != 0 && good) {
        good = false;
        error = errno;
    }
    if (good && ::rename(tmp.c_str(), path.c_str()) != 0) {
        good = false;
        error = errno;
    }
    if (!good) {
        ::unlink(tmp.c_str());
        errno = error ? error : EIO;
        return false;
    }
    // Make the rename itself durable; a failure here does not undo the write.
    int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::string> findFileNoCase(const std::string& folder, const std::string& name) {
    if (name.empty())
        return std::nullopt;
    std::string base = folder.empty() ? std::string(".") : folder;
    if (base.back() != '/')
        base += '/';
    // A name with folders in it is looked up one component at a time.
    auto slash = name.find('/');
    if (slash != std::string::npos) {
        std::string first = name.substr(0, slash);
        std::string rest = name.substr(slash + 1);
        if (first.empty())
            return findFileNoCase(base, rest);
        auto dir = findFileNoCase(base, first);
        if (!dir)
            return std::nullopt;
        return rest.empty() ? dir : findFileNoCase(*dir, rest);
    }
    if (name == "..")
        return std::nullopt;  // the lookup never leaves the folder it was given
    if (name == ".")
        return base.substr(0, base.size() - 1);
    struct stat st {};
    if (::lstat((base + name).c_str(), &st) == 0)
        return base + name;
    DIR* d = ::opendir(base.c_str());
    if (!d)
        return std::nullopt;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d)) {
        if (equalsNoCase(e->d_name, name))
            matches.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (matches.empty())
        return std::nullopt;
    // Several spellings of one name: take the first in byte order, so the
    // choice does not depend on the directory's internal order.
    std::sort(matches.begin(), matches.end());
    return base + matches.front();
}

}  // namespace plat
