/*
 * Keeps settings in memory as a list of encoded entries, with a hash index over it for lookups
 * that ignore ASCII case. Loading fills the list from the INI file; getters find an entry and
 * decode it by its tag, writers encode a value and hand it to put(), and flush() turns the list
 * back into text. One mutex guards list, index and dirty flag: find, put, rebuildIndex and load
 * expect it to be held already, except during construction. Index values are positions in the
 * list, so code that removes entries must rebuild the index.
 */
#include "platform/core/registry_profile.h"

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/core/ini_file.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"

namespace plat {

// Storage: our INI dialect, one section per profile section, each value
// tagged with its type so it reads back as what was written:
//   Count=i:12      Name=s:text (\\, \n, \r, \t and a final blank escaped)
//   Blob=b:0a1bff   (binary as lower-case hex)

namespace {

constexpr const char* kRecentSection = "Recent File List";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The newline keeps the two names apart: "ab" with "c" and "a" with "bc" would otherwise give the
// same key.
std::string indexKey(std::string_view section, std::string_view key) {
    return lower(section) + '\n' + lower(key);
}

// ASCII case folding by table: every lookup of a key folds its name twice
// (hash and compare), and a table has no branch per character.
constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[std::size_t(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}();

// The cast to unsigned char matters: where char is signed, a byte above 127 would index before the
// table.
char foldAscii(char c) { return static_cast<char>(kFolded[static_cast<unsigned char>(c)]); }

// FNV-1a over the case-folded bytes.
constexpr std::size_t kHashSeed = 14695981039346656037ull;
// The hash so far is passed in, so text can be hashed in pieces: running over "a" and then over
// "b" from that result equals one run over "ab".
std::size_t hashFolded(std::size_t h, std::string_view s) {
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(foldAscii(c))) * 1099511628211ull;
    return h;
}

bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// Escaping keeps a value on one line of the file. Only a blank at the very end is rewritten: "a b
// " is stored as "a b\x20", which unescape turns back.
std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The INI reader trims trailing blanks; keep the last one visible.
            if (c == ' ' && i + 1 == s.size())
                out += "\\x20";
            else
                out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < s.size() + 0 && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            // Here i is on the 'x', and the two digits after it give the byte: "20" is 2 * 16 + 0
            // = 32, a blank. An 'x' without two hex digits falls to the last branch, which drops
            // the backslash and keeps the character; that branch also decodes a doubled backslash.
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else out += c;
    }
    return out;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// An odd length or a single bad digit rejects the whole text, so no partly decoded bytes come out.
// Empty text gives an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

}  // namespace

std::string RegistryProfile::defaultPath(const std::string& company, const std::string& app) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over as if unset. Without a usable HOME either, the
    // store lands in .config under the working folder.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return joinPath(joinPath(base, company), app + ".ini");
}

RegistryProfile::RegistryProfile(std::string file) : path_(std::move(file)) {
    if (path_.empty()) {
        const char* env = std::getenv("CORVANE_PROFILE");
        path_ = env && *env ? std::string(env) : defaultPath();
    }
    load();
}

RegistryProfile::~RegistryProfile() {
    // What the owner left unflushed; with the owner gone there is nobody to
    // tell but stderr.
    if (!flush())
        std::cerr << "could not write " << path_ << ": " << std::strerror(errno) << "\n";
}

std::size_t RegistryProfile::KeyHash::operator()(std::string_view joined) const {
    return hashFolded(kHashSeed, joined);
}

// Must equal the hash of the joined string, or a lookup by KeyRef would miss stored keys: section,
// newline and key are fed in the order in which indexKey joins them.
std::size_t RegistryProfile::KeyHash::operator()(const KeyRef& k) const {
    return hashFolded(hashFolded(hashFolded(kHashSeed, k.section), "\n"), k.key);
}

bool RegistryProfile::KeyEq::operator()(std::string_view a, std::string_view b) const {
    return equalFolded(a, b);
}

// The length test comes first and makes the positions used after it valid: for section "ab" and
// key "c" the stored key must be 4 long, with the newline at position 2.
bool RegistryProfile::KeyEq::operator()(const KeyRef& a, std::string_view b) const {
    return b.size() == a.section.size() + 1 + a.key.size() &&
           equalFolded(a.section, b.substr(0, a.section.size())) && b[a.section.size()] == '\n' &&
           equalFolded(a.key, b.substr(a.section.size() + 1));
}

// try_emplace keeps the first position when two entries fold to the same names, so the earlier one
// in the list is the one found.
void RegistryProfile::rebuildIndex() {
    index_.clear();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        index_.try_emplace(indexKey(entries_[i].section, entries_[i].key), i);
}

void RegistryProfile::load() {
    entries_.clear();
    IniDocument doc = IniDocument::load(path_);
    unreadAtLoad_ = !doc.exists() && unreadableReason(path_) != 0;
    for (const auto& section : doc.sectionNames())
        for (const auto& key : doc.keys(section))
            entries_.push_back({section, key, doc.getString(section, key)});
    rebuildIndex();
    dirty_ = false;
}

void RegistryProfile::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
}

int RegistryProfile::find(std::string_view section, std::string_view key) const {
    auto it = index_.find(KeyRef{section, key});
    return it == index_.end() ? -1 : it->second;
}

// Writing the value already stored leaves dirty_ as it was, so flush() can skip the file. An
// existing entry keeps its place and first spelling; a new one goes to the end, which leaves the
// other positions valid and needs no rebuild.
void RegistryProfile::put(std::string_view section, std::string_view key, std::string value) {
    int i = find(section, key);
    if (i >= 0) {
        if (entries_[i].value == value)
            return;
        entries_[i].value = std::move(value);
    } else {
        entries_.push_back({std::string(section), std::string(key), std::move(value)});
        index_.emplace(indexKey(section, key), static_cast<int>(entries_.size()) - 1);
    }
    dirty_ = true;
}

namespace {
// A value without a type tag was written by hand (or carried over from an
// older store): it is its own text.
bool untagged(std::string_view v) {
    // Only i:, s: and b: count as tags, so a hand-written "C:/data" is plain text, while "s:x"
    // reads as the text "x".
    return !(v.size() >= 2 && v[1] == ':' && (v[0] == 'i' || v[0] == 's' || v[0] == 'b'));
}
}  // namespace

// A tagged number, a non-empty tagged text and a non-empty untagged value all end in LeadingInt,
// so "i:12", "s:12" and a bare "12" read alike. Empty text, a missing key and binary data give
// def.
int RegistryProfile::getInt(std::string_view section, std::string_view key, int def) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int i = find(section, key);
    if (i < 0)
        return def;
    std::string_view v = entries_[i].value;
    if (v.substr(0, 2) == "i:")
        return LeadingInt(v.substr(2));
    if (v.substr(0, 2) == "s:" && !v.substr(2).empty())
        return LeadingInt(unescape(v.substr(2)));
    if (untagged(v) && !v.empty())
        return LeadingInt(v);
    return def;
}

std::optional<std::string> RegistryProfile::getText(std::string_view section, std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int i = find(section, key);
    if (i < 0)
        return std::nullopt;
    std::string_view v = entries_[i].value;
    if (v.substr(0, 2) == "s:")
        return unescape(v.substr(2));
    if (v.substr(0, 2) == "i:")
        return std::string(v.substr(2));
    if (untagged(v))
        return std::string(v);
    return std::nullopt;
}

std::string RegistryProfile::getString(std::string_view section, std::string_view key,
                                       std::string_view def) const {
    // The lock is taken inside getText; holding it here as well would deadlock, as std::mutex is
    // not recursive.
    return getText(section, key).value_or(std::string(def));
}

std::optional<std::vector<std::uint8_t>> RegistryProfile::getBinary(std::string_view section,
                                                                     std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int i = find(section, key);
    if (i < 0)
        return std::nullopt;
    std::string_view v = entries_[i].value;
    if (v.substr(0, 2) != "b:")
        return std::nullopt;
    return fromHex(v.substr(2));
}

bool RegistryProfile::has(std::string_view section, std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return find(section, key) >= 0;
}

void RegistryProfile::writeInt(std::string_view section, std::string_view key, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    put(section, key, "i:" + std::to_string(value));
}

void RegistryProfile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    put(section, key, "s:" + escape(value));
}

void RegistryProfile::writeBinary(std::string_view section, std::string_view key,
                                  const std::vector<std::uint8_t>& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    put(section, key, "b:" + toHex(value));
}

void RegistryProfile::removeSection(std::string_view section) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string want = lower(section);
    auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& e) { return lower(e.section) == want; });
    if (entries_.size() != before) {
        rebuildIndex();
        dirty_ = true;
    }
}

void RegistryProfile::removeKey(std::string_view section, std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = find(section, key);
    if (i < 0)
        return;
    entries_.erase(entries_.begin() + i);
    // Erasing moved the later entries down by one, so their positions in the index are off until
    // it is rebuilt.
    rebuildIndex();
    dirty_ = true;
}

bool RegistryProfile::flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dirty_)
        return true;
    if (unreadAtLoad_) {
        if (const int why = unreadableReason(path_)) {
            // FlushSettings reads errno after a false return, so the reason is left there.
            errno = why;
            return false;
        }
        // Readable now: what it holds first, this session's values over it.
        std::vector<Entry> mine = std::move(entries_);
        // The entries had to be moved out first, as load() clears the list; it also resets dirty_
        // and works out unreadAtLoad_ anew.
        load();
        for (Entry& e : mine)
            put(e.section, e.key, std::move(e.value));
        // load() cleared the flag and put() does not set it for equal values; with it set, the
        // merged store stays pending should the write below fail.
        dirty_ = true;
    }
    // Sections in the order first written, each with its keys in order.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<int>> bySection;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        // Grouping goes by the folded name, so entries of "Main" and "MAIN" end up under one
        // header, spelled as in the first of them.
        std::string s = lower(entries_[i].section);
        auto [it, fresh] = bySection.try_emplace(s);
        if (fresh)
            order.push_back(s);
        it->second.push_back(i);
    }
    std::string text;
    for (const auto& s : order) {
        const auto& ids = bySection[s];
        text += "[" + entries_[ids.front()].section + "]\r\n";
        for (int i : ids)
            text += entries_[i].key + "=" + entries_[i].value + "\r\n";
        text += "\r\n";
    }
    auto slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0)
        makeDirs(path_.substr(0, slash));
    // Owner-only before the replacement is written: the new file keeps the
    // mode of the one it replaces.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        // Drops the rights of group and others and keeps the owner's: 0644 becomes 0600.
        if ((st.st_mode & 077) != 0)
            ::chmod(path_.c_str(), st.st_mode & 0700);
    } else {
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    if (!writeFileAtomic(path_, text))
        return false;
    // Cleared only once the write has succeeded, so after a failure the next flush() or the
    // destructor tries again.
    dirty_ = false;
    return true;
}

std::vector<std::string> RegistryProfile::recentFiles(int count) const {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
        std::string f = getString(kRecentSection, "File" + std::to_string(i));
        if (!f.empty())
            out.push_back(f);
    }
    return out;
}

void RegistryProfile::addRecentFile(const std::string& path, int count) {
    if (path.empty() || count < 1)
        return;
    // The list is read before its section is removed. With count 3 and a, b, c stored, adding b
    // gives b, a, c, while adding d gives d, a, b. The calls used here take the mutex themselves,
    // so it must not be held around them.
    std::vector<std::string> list = recentFiles(count);
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (static_cast<int>(list.size()) > count)
        list.resize(static_cast<std::size_t>(count));
    // Rewrite the whole section so removed entries do not linger.
    removeSection(kRecentSection);
    for (std::size_t i = 0; i < list.size(); ++i)
        writeString(kRecentSection, "File" + std::to_string(i + 1), list[i]);
}

}  // namespace plat
