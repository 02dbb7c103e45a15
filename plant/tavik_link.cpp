/*
 * Turns INI text into clamped link settings, keeps each sensor's sample lines until the host
 * answers for them, cuts received bytes into lines and reads the host's messages. A sample line
 * goes through BeginLine, the caller's write into the slot, then CommitLine; a block goes through
 * MarkSent and later AdvanceFlight. Received bytes pass through LineSplitter::Commit, whose
 * callback gets lines that ParseAnswer and ParseTimeSet can read. Only the log takes a lock; a
 * ring or splitter shared between threads needs guarding by its caller.
 */
#include "plant/tavik_link.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/ini_file.h"
#include "platform/core/log_roll.h"
#include "platform/core/paths.h"

namespace plant::tavik {

namespace {
constexpr long long kRollSize = 1400000;
constexpr char kFolder[] = "TAVIKLOG";
constexpr char kStem[] = "TK_";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int ClampSampleCount(int count) { return std::clamp(count, 1, 99); }

// Text without a leading number counts as 0 and is raised like any value below 1000: "abc" and
// "999" both give 1000 with raised set. Trailing text is ignored, so "5000x" gives 5000, and a
// number too large for 64 bits stops at the largest signed value.
std::uint64_t LogLimitOf(const std::string& text, bool& raised) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (end == p)
        v = 0;
    raised = v < 1000;
    return raised ? 1000 : std::uint64_t(v);
}

LinkSettings LinkSettings::Read(const plat::IniDocument& ini) {
    LinkSettings s;
    s.address = ini.getString(kSection, "SvrIpAddress", kDefaultAddress, 16);
    s.port = ini.getInt(kSection, "SvrPortNo", 60001);
    s.connectInterval = std::clamp(ini.getInt(kSection, "ConnectInterval", 10000), 10000, 60000);
    s.retryLimit = std::clamp(ini.getInt(kSection, "ResultRetryCntLmt", 3), 0, 4);
    s.resultTimeout = std::clamp(ini.getInt(kSection, "ResultTimeout", 3000), 1000, 10000);
    for (int i = 0; i < kLinkSensors; ++i)
        s.sampleCount[std::size_t(i)] = ClampSampleCount(ini.getInt(kSection, "SampleCnt" + std::to_string(i + 1), 10));
    s.eLogFlag = ini.getInt(kSection, "ELogFlag", 1);
    s.eLogDirSize = LogLimitOf(ini.getString(kSection, "ELogDirSize", "4000000"), s.sizeRaised);
    return s;
}

// Only these settings go back; address, port, intervals and retry limit stay in the INI as they
// were. The keys count from 1, so sampleCount[0] is SampleCnt1.
void LinkSettings::WriteBack(plat::IniDocument& ini) const {
    ini.setInt(kSection, "ELogFlag", eLogFlag);
    ini.setString(kSection, "ELogDirSize", std::to_string(eLogDirSize));
    for (int i = 0; i < kLinkSensors; ++i)
        ini.setInt(kSection, "SampleCnt" + std::to_string(i + 1), sampleCount[std::size_t(i)]);
}

// Both results are in network byte order, ready for a sockaddr_in, and stay untouched when false
// is returned.
bool LinkSettings::Target(std::uint32_t& addressNetworkOrder, std::uint16_t& portNetworkOrder) const {
    if (port < 1 || port > 65535)
        return false;
    // inet_pton takes exactly four dotted decimal parts, nothing else.
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1)
        return false;
    addressNetworkOrder = a.s_addr;
    portNetworkOrder = htons(std::uint16_t(port));
    return true;
}

// --------------------------------------------------------------- ring

char* SensorRing::BeginLine(int records, int sampleCount, int& lineNumber) {
    // Record count 2 marks a new measurement. It must empty the ring before the slot is chosen
    // below, or the first line would land behind the old ones.
    if (records == 2)
        Reset();
    if (sampleCount != lastSampleCount_) {
        lineCounter_ = 0;
        lastSampleCount_ = sampleCount;
    }
    // The number runs 1..sampleCount and starts over: with 10 the lines are numbered 1 to 10, then
    // 1 again.
    if (++lineCounter_ > sampleCount)
        lineCounter_ = 1;
    lineNumber = lineCounter_;
    // The slot is handed out before it counts: Available() does not include it until CommitLine,
    // so a half-written line is not offered for sending.
    return lines_[written_ % kRingLines];
}

void SensorRing::CommitLine(int sampleCount) {
    ++written_;
    // Unanswered lines must stay below 500, since at 500 the next slot to write is the one at
    // read_. With 10 lines per block, the 500th waiting line moves read_ on by 10 and leaves 490.
    if (written_ - read_ >= std::uint64_t(kRingLines))
        read_ += std::uint64_t(std::max(1, sampleCount));
    if (read_ > written_)
        read_ = written_;
}

void SensorRing::MarkSent(int count, bool partial) {
    // The generation is stored with the first number because Reset starts the numbers at 0 again;
    // the number alone could not tell old lines from new ones.
    flight = Flight{true, read_, count, generation_, partial};
}

void SensorRing::AdvanceFlight() {
    if (flight.generation == generation_)
        read_ = std::min(written_, std::max(read_, flight.first + std::uint64_t(flight.count)));
    flight.pending = false;
}

void SensorRing::Reset() {
    for (auto& l : lines_)
        l[0] = 0;
    written_ = read_ = 0;
    lineCounter_ = 0;
    // The generation only goes up and is not cleared with the counters. A block still in flight
    // keeps its pending mark until AdvanceFlight.
    ++generation_;
}

// --------------------------------------------------------------- received lines

namespace {
// A message of the host: a time set, or a digit and "ACK"/"NAK" with any
// further text. With `whole` false: the start of one, still able to become it.
bool isHostLine(std::string_view text, bool whole) {
    static constexpr std::string_view kTimeSet = "TIME_SET";
    // With `whole` false an empty text or "TIME" passes as a possible start; with `whole` true the
    // full "TIME_SET" is needed.
    if (text.size() < kTimeSet.size() ? !whole && kTimeSet.starts_with(text) : text.starts_with(kTimeSet))
        return true;
    if (text.empty() || !isDigit(text[0]))
        return false;
    const std::string_view word = text.substr(1, 3);
    if (word.size() < 3 && whole)
        return false;
    // The word may be shorter than three letters here only for an unfinished text: "1" and "1N"
    // can still grow into an answer, "1X" cannot.
    return std::string_view("ACK").starts_with(word) || std::string_view("NAK").starts_with(word);
}
}  // namespace

// The views given to `line` point into buf_ and hold only during the call, as the memmove below
// shifts the bytes. On return len_ is below kReceiveSize, which keeps Room() above 0 for the next
// receive.
int LineSplitter::Commit(std::size_t n, const std::function<void(std::string_view)>& line) {
    const int kept = len_;
    len_ += int(std::min(n, Room()));
    buf_[len_] = 0;
    int start = 0, dropped = 0;
    if (kept > 0) {
        // A kept tail joins this receive only when together they make (or
        // still can make) one message of the host; otherwise the tail was
        // no message, and this receive is read on its own: a host's "1N"
        // must not swallow its next "1ACK".
        const std::string_view joined(buf_, std::size_t(len_));
        const std::size_t cr = joined.find('\r');
        // Only the text up to the first CR is judged. A kept "1A" followed by "CK" and CR makes
        // "1ACK" and is joined.
        if (!isHostLine(joined.substr(0, cr), cr != std::string_view::npos)) {
            dropped += kept;
            start = kept;
        }
    }
    for (int i = 0; i < len_; ++i) {
        if (buf_[i] != '\r')
            continue;
        // This CR ends the overlong text, so the bytes before it are counted as dropped and not
        // passed on; the next line is read normally.
        if (discarding_) {
            dropped += i + 1 - start;
            discarding_ = false;
        } else {
            line(std::string_view(buf_ + start, std::size_t(i - start)));
        }
        start = i + 1;
    }
    if (discarding_ || (start == 0 && len_ >= kReceiveSize)) {
        // No CR can end this text inside the buffer: drop what is there.
        dropped += len_ - start;
        discarding_ = true;
        start = len_;
    } else if (start < len_ && !isHostLine(std::string_view(buf_ + start, std::size_t(len_ - start)), false)) {
        // A tail no further text can make a message of.
        dropped += len_ - start;
        start = len_;
    }
    std::memmove(buf_, buf_ + start, std::size_t(len_ - start));
    len_ -= start;
    buf_[len_] = 0;
    return dropped;
}

// --------------------------------------------------------------- host messages

std::optional<Answer> ParseAnswer(std::string_view line) {
    // "3NAK" gives sensor 3 and ack false. A first character that is no digit gives sensor 0, and
    // "9ACK" gives 9, so the caller must check the range before using it as an index.
    if (line.size() < 4)
        return std::nullopt;
    const std::string_view word = line.substr(1, 3);
    if (word != "ACK" && word != "NAK")
        return std::nullopt;
    Answer a;
    a.ack = word == "ACK";
    a.sensor = isDigit(line[0]) ? line[0] - '0' : 0;
    return a;
}

bool IsTimeSet(std::string_view line) { return line.substr(0, 8) == "TIME_SET"; }

std::optional<plat::LocalTime> ParseTimeSet(std::string_view line) {
    if (!IsTimeSet(line) || line.size() < 9 + 17)
        return std::nullopt;
    // The character at index 8 is skipped whatever it is, and text after the 17 digits is ignored.
    // "20240229123015250" reads as 2024-02-29 12:30:15.250.
    const std::string_view d = line.substr(9, 17);
    for (char c : d)
        if (!isDigit(c))
            return std::nullopt;
    auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = 0; i < len; ++i)
            v = v * 10 + (d[at + i] - '0');
        return v;
    };
    plat::LocalTime t;
    t.year = num(0, 4);
    t.month = num(4, 2);
    t.day = num(6, 2);
    t.hour = num(8, 2);
    t.minute = num(10, 2);
    t.second = num(12, 2);
    t.millisecond = num(14, 3);
    // Digits cannot be negative, so hour, minute and second need only an upper limit, and three
    // digits keep the milliseconds within 999. February 30 still passes here and is left to the
    // round trip.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    // The day must exist in its month and the time in the local zone (not
    // inside a summer-time gap): the round trip gives the same fields.
    const plat::LocalTime back = plat::toLocalTime(plat::fromLocalTime(t));
    if (back.year != t.year || back.month != t.month || back.day != t.day || back.hour != t.hour ||
        back.minute != t.minute || back.second != t.second)
        return std::nullopt;
    return t;
}

std::string Digits17(const plat::LocalTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%4d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return buf;
}

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
        // would be taken for control bytes. They pass through unchanged, while 0x1B becomes
        // "[1B]".
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "[CR]";
        } else if (c == '\n') {
            out += "[LF]";
        } else if (u < 0x20 || u == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "[%02X]", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out;
}

// --------------------------------------------------------------- log

bool IsTavikLogName(std::string_view name) {
    using plat::logroll::EndsWithNoCase;
    using plat::logroll::StartsWithNoCase;
    // 15 characters is the shortest name, with a one-digit number: "TK_240131_1.TXT". Maintain
    // purges by this test, so loosening it would put other files in the folder up for removal.
    if (name.size() < 15 || !StartsWithNoCase(name, kStem) || name[9] != '_' || !EndsWithNoCase(name, ".TXT"))
        return false;
    for (std::size_t i = 3; i < 9; ++i)
        if (!isDigit(name[i]))
            return false;
    for (std::size_t i = 10; i < name.size() - 4; ++i)
        if (!isDigit(name[i]))
            return false;
    return name.size() - 4 > 10;
}

void TavikLog::Init(const std::string& programFolder, int flag, std::uint64_t limit) {
    std::lock_guard<std::mutex> g(m_);
    programFolder_ = programFolder;
    flag_ = flag;
    limit_ = limit;
    if (flag_ == 1)
        nameFile();
}

// The caller holds m_, which is not recursive, so no lock is taken here. programFolder_ must end
// with a slash, because the folder name is appended directly.
void TavikLog::nameFile() {
    // The folder must be a real folder of our own: never a link planted there.
    std::string folder = programFolder_ + kFolder + "/";
    struct stat st {};
    // lstat looks at the link itself, where stat would report its target and hide it.
    const bool linked = ::lstat((programFolder_ + kFolder).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!linked && plat::makeDirs(folder) && plat::isDirectory(folder)) {
        folder_ = folder;
        ownFolder_ = true;
    } else {
        folder_ = programFolder_;
        // Clearing ownFolder_ keeps Maintain from purging in the program folder.
        ownFolder_ = false;
    }
    path_ = folder_ + kStem + plat::logroll::Yymmdd(plat::clock().localNow()) + "_01.TXT";
    plat::logroll::ResumeHighest(path_, kStem);
}

void TavikLog::SetFlag(int flag) {
    std::lock_guard<std::mutex> g(m_);
    // Switching off keeps path_, so switching on again goes on with the same name.
    flag_ = flag;
    // Switched on later: the name is formed now.
    if (flag_ == 1 && path_.empty())
        nameFile();
}

void TavikLog::SetLimit(std::uint64_t limit) {
    std::lock_guard<std::mutex> g(m_);
    limit_ = std::max<std::uint64_t>(limit, 1000);
}

std::string TavikLog::Path() const {
    std::lock_guard<std::mutex> g(m_);
    return path_;
}

void TavikLog::Maintain() {
    std::lock_guard<std::mutex> g(m_);
    if (path_.empty())
        return;
    if (ownFolder_) {
        // `remove` is the class member, which hides the C library function of that name; it is an
        // empty function unless someone has set it.
        plat::logroll::PurgeRule rule{IsTavikLogName, -1, true, remove};
        plat::logroll::PurgeOldest(folder_, limit_, rule);
    }
    plat::logroll::RollForLine(path_, kStem, plat::clock().localNow(), kRollSize, plat::logroll::SizeRoll::Once);
}

void TavikLog::Write(std::string_view text, Direction d) {
    std::lock_guard<std::mutex> g(m_);
    if (flag_ != 1 || path_.empty())
        return;
    const plat::LocalTime t = plat::clock().localNow();
    char head[32];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d %s", t.hour, t.minute, t.second,
                  d == Sent ? "S:" : d == Received ? "R:" : "");
    std::string line = head;
    line += EscapeForLog(text);
    line += "\r\n";
    // The file is opened anew for each line, so a name rolled by Maintain takes effect at the next
    // write. O_NOFOLLOW makes the open fail when the file name is a symbolic link, and the line is
    // then dropped.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char* p = line.data();
    std::size_t left = line.size();
    // write may take only part of the line, so the rest is sent again from where it stopped. Any
    // error but EINTR gives up silently and can leave a cut line in the file.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= std::size_t(n);
    }
    ::close(fd);
}

}  // namespace plant::tavik
