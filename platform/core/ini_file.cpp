/*
 * Parses settings text into a list of classified lines, answers lookups through an index over them
 * and writes the lines back, so comments and blank lines survive a changed value. Names match
 * trimmed and with A-Z folded, and the first section or key of a name wins. Edits change the lines
 * and either patch the index or mark it stale for the next lookup to rebuild. The one-shot reads
 * at the end share a cache of parsed files; a write loads a fresh document, changes and saves it,
 * then drops the cached one.
 */
#include "platform/core/ini_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "platform/core/settings_write.h"
#include "platform/core/text_file.h"

namespace plat {

namespace {

// Byte classes by table: a settings file is scanned byte by byte many times
// over, and a table needs one test where a chain of comparisons needs six.
constexpr std::array<bool, 256> kBlankTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'})
        t[c] = true;
    return t;
}();
// Indexed by any unsigned char, so no bounds to check per byte.
constexpr const bool* kBlank = kBlankTable.data();

// The cast matters where char is signed: a byte such as 0x82 would otherwise be a negative index
// and read before the table.
bool isBlank(char c) { return kBlank[static_cast<unsigned char>(c)]; }

// Eight bytes at once with A-Z lower-cased (the only letters names fold);
// every other byte, those of multi-byte characters included, unchanged.
std::uint64_t lower8(std::uint64_t x) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // With the high bits cleared no sum can carry into the next byte: the largest is 0x7F + 0x3F =
    // 0xBE. 'A' gives 0x41 + 0x3F = 0x80 and 'Z' gives 0x5A + 0x25 = 0x7F, so both limits are
    // exact; 0x80 >> 2 = 0x20 then turns 0x41 into 0x61.
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x3F3F3F3F3F3F3F3FULL;   // high bit set from 'A' (0x41) up
    const std::uint64_t aboveZ = low7 + 0x2525252525252525ULL;     // high bit set above 'Z' (0x5A)
    const std::uint64_t upper = atLeastA & ~aboveZ & ~x & kHigh;   // ASCII A-Z only
    return x | (upper >> 2);                                       // 0x80 >> 2 is the case bit
}

// The first eight bytes at `s` (all `n` of them when fewer), zero-padded.
std::uint64_t word(const char* s, std::size_t n) {
    std::uint64_t w = 0;
    std::memcpy(&w, s, n < 8 ? n : 8);
    return w;
}

// `n` bytes from `from` to `to`, lower-cased.
void lowerInto(char* to, const char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t part = n - i < 8 ? n - i : 8;
        const std::uint64_t w = lower8(word(from + i, part));
        std::memcpy(to + i, &w, part);
    }
}

}  // namespace

std::string_view IniTrim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IniNamesEqual(std::string_view a, std::string_view b) {
    // Sizes are compared first, because the zero padding of word() would otherwise make a short
    // name match one that ends in zero bytes. word() caps `part` at 8 itself.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i += 8) {
        const std::size_t part = a.size() - i;
        if (lower8(word(a.data() + i, part)) != lower8(word(b.data() + i, part)))
            return false;
    }
    return true;
}

namespace {

std::string_view trim(std::string_view s) { return IniTrim(s); }

std::string lower(std::string_view s) {
    std::string out(s.size(), '\0');
    lowerInto(out.data(), s.data(), s.size());
    return out;
}

// A name as the index holds it (trimmed, lower-cased), made on the stack for
// the usual short name so that a lookup allocates nothing.
class NameKey {
public:
    // Names of up to 64 bytes fit buf_; longer ones go to long_. The view lasts as long as this
    // object, so a temporary key serves only within the full expression that makes it.
    explicit NameKey(std::string_view s) {
        s = trim(s);
        if (s.size() <= sizeof(buf_)) {
            lowerInto(buf_, s.data(), s.size());
            view_ = std::string_view(buf_, s.size());
        } else {
            long_ = lower(s);
            view_ = long_;
        }
    }
    // view_ may point into this object's own buf_, and a copy's view would still point at the
    // original.
    NameKey(const NameKey&) = delete;
    NameKey& operator=(const NameKey&) = delete;
    std::string_view view() const { return view_; }

private:
    char buf_[64];
    std::string long_;
    std::string_view view_;
};

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A line break inside a name or value would start a new line in the file and
// so could plant keys or sections the caller never wrote.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

}  // namespace

// Skips blanks, takes one optional sign and stops at the first non-digit: " -12px" gives -12 and
// "px" gives 0. The running value is capped at 2147483648, one past INT_MAX, so that INT_MIN can
// still be reached with a minus sign and the next multiplication by ten cannot overflow.
int LeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;  // saturate, keep scanning
    }
    if (negative)
        return static_cast<int>(-v < INT_MIN ? INT_MIN : -v);
    return static_cast<int>(v > INT_MAX ? INT_MAX : v);
}

// ---------------------------------------------------------------------------
// IniDocument

IniDocument::Line IniDocument::classify(std::string raw) {
    // The line stores offsets into its text, not views, because moving a short std::string can
    // move its characters too and leave views dangling. `raw` is moved in last, after the views
    // into it have been turned into offsets.
    Line line;
    const std::string_view all = raw;
    const auto at = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - all.data()); };
    std::string_view t = trim(all);
    if (!t.empty() && t.front() == '[') {
        line.kind = Line::Section;
        std::string_view name = t.substr(1);
        auto close = name.rfind(']');
        if (close != std::string_view::npos)
            name = name.substr(0, close);
        name = trim(name);
        line.nameAt = at(name);
        line.nameSize = name.size();
    } else if (!t.empty() && t.front() != ';') {
        // The first '=' splits, so a=b=c is key a with value b=c. A line without '=' becomes
        // neither key nor section but keeps its text for text().
        auto eq = t.find('=');
        if (eq != std::string_view::npos) {
            line.kind = Line::Key;
            const std::string_view key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
            line.nameAt = at(key);
            line.nameSize = key.size();
            line.valueAt = at(value);
            line.valueSize = value.size();
        }
    }
    line.raw = std::move(raw);
    return line;
}

IniDocument IniDocument::parse(const std::string& text) {
    IniDocument doc;
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
        doc.bom_ = true;
    }
    auto lf = body.find('\n');
    // The first line break decides for the whole file; text with no break at all counts as CRLF.
    // text() ends each line this way, so mixed endings become uniform on saving.
    doc.crlf_ = lf == std::string_view::npos || (lf > 0 && body[lf - 1] == '\r');
    // Lines split as splitLines() does, each classified as it is cut out.
    std::size_t count = 1;
    for (std::size_t at = body.find('\n'); at != std::string_view::npos; at = body.find('\n', at + 1))
        ++count;
    doc.lines_.reserve(count);
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t end = body.find('\n', start);
        std::size_t len = (end == std::string_view::npos ? body.size() : end) - start;
        if (len > 0 && body[start + len - 1] == '\r')
            --len;
        doc.lines_.push_back(classify(std::string(body.substr(start, len))));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Index now, so a freshly read document can be shared by reading threads.
    doc.buildIndex();
    return doc;
}

namespace {

// Texts of settings files that could not be written, by path.
struct UnsavedFiles {
    std::mutex m;
    // Lets lookups skip the mutex as long as no text was kept; once set it stays true, even after
    // the last text is forgotten.
    std::atomic<bool> any{false};
    std::unordered_map<std::string, std::string> texts;
};

UnsavedFiles& unsaved() {
    static UnsavedFiles u;
    return u;
}

std::optional<std::string> unsavedText(const std::string& path) {
    UnsavedFiles& u = unsaved();
    if (!u.any.load(std::memory_order_acquire))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(u.m);
    auto it = u.texts.find(path);
    if (it == u.texts.end())
        return std::nullopt;
    return it->second;
}

void forgetCached(const std::string& path);

}  // namespace

void IniDocument::keepUnsaved(const std::string& path, const std::string& text) {
    UnsavedFiles& u = unsaved();
    {
        // The text goes in before the cached copy is dropped; the other way round, a reader in
        // between could cache the old file again. The drop is needed because keeping a text does
        // not alter the file's stamp.
        std::lock_guard<std::mutex> lock(u.m);
        u.texts[path] = text;
        u.any.store(true, std::memory_order_release);
    }
    forgetCached(path);
}

void IniDocument::forgetUnsaved(const std::string& path) {
    UnsavedFiles& u = unsaved();
    if (!u.any.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> lock(u.m);
        if (u.texts.erase(path) == 0)
            return;
    }
    forgetCached(path);
}

IniDocument IniDocument::load(const std::string& path) {
    // Kept text wins over the file and makes the document count as existing; without either, the
    // document is empty and exists_ is false.
    auto bytes = unsavedText(path);
    if (!bytes) {
        bytes = readFileBytes(path);
        // Read as empty, so the defaults hold; told once, and never
        // replaced (its writes fail while it cannot be read).
        if (!bytes)
            TellIfUnreadable(path);
    }
    IniDocument doc = parse(bytes ? *bytes : std::string());
    doc.path_ = path;
    doc.exists_ = bytes.has_value();
    return doc;
}

// Runs inside const lookups and may rewrite the index there, so a document whose index is stale
// must not be read by several threads at once. Keys above the first header or under a repeated one
// are left out: lookups do not see them, but text() still writes them.
void IniDocument::buildIndex() const {
    if (indexValid_)
        return;
    index_.clear();
    std::size_t keyLines = 0;
    for (const Line& l : lines_)
        keyLines += l.kind == Line::Key;
    keys_.reset(keyLines);
    const SectionIndex* current = nullptr;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        const Line& l = lines_[std::size_t(i)];
        if (l.kind == Line::Section) {
            auto [it, fresh] = index_.try_emplace(lower(l.section()));
            // A repeated section is shadowed by the first one of that name.
            current = fresh ? &it->second : nullptr;
            if (fresh) {
                it->second.line = i;
                // Numbers run 0, 1, 2 in order of first appearance and stay put when lines move,
                // which is why slots refer to sections by number and not by line.
                it->second.number = static_cast<int>(index_.size()) - 1;
            }
        } else if (l.kind == Line::Key && current) {
            keys_.add(lines_, current->number, NameKey(l.key()).view(), i);
        }
    }
    indexValid_ = true;
}

namespace {

std::uint32_t keyHash(int section, std::string_view folded) {
    // The section number is mixed in so that a name used in many sections does not send them all
    // to the same slot. `folded` must already be trimmed and lower-cased, as NameKey makes it, or
    // equal names would hash apart.
    const std::uint64_t h =
        std::hash<std::string_view>{}(folded) ^ (std::uint64_t(std::uint32_t(section)) * 0x9E3779B97F4A7C15ULL);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// At most three quarters full, so a search meets a free slot soon.
constexpr bool roomFor(std::size_t keys, std::size_t slots) { return keys * 4 <= slots * 3; }

}  // namespace

void IniDocument::KeyTable::reset(std::size_t keys) {
    // Sizes are powers of two, which lets a mask replace the modulo: 12 keys fit 16 slots (48 <=
    // 48), 13 need 32.
    std::size_t size = 16;
    while (!roomFor(keys, size))
        size *= 2;
    slots_.assign(size, Slot{});
    used_ = 0;
}

int IniDocument::KeyTable::find(const std::vector<Line>& lines, int section, std::string_view folded) const {
    if (slots_.empty())
        return -1;
    const std::uint32_t hash = keyHash(section, folded);
    const std::size_t mask = slots_.size() - 1;
    // Walks on from the hash's slot until the key or a free slot turns up. This ends because at
    // least a quarter of the slots stay free, and a free slot proves absence because none is
    // emptied singly; removals rebuild the whole table.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.line < 0)
            return -1;
        if (slot.hash == hash && slot.section == section &&
            IniNamesEqual(lines[std::size_t(slot.line)].key(), folded))
            return slot.line;
    }
}

void IniDocument::KeyTable::add(const std::vector<Line>& lines, int section, std::string_view folded, int line) {
    // Growing comes before the probe, since it moves slots and changes the mask; it also covers a
    // table that was never reset, whose size is 0.
    if (!roomFor(used_ + 1, slots_.size()))
        grow(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint32_t hash = keyHash(section, folded);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.line < 0) {
            slot.hash = hash;
            slot.section = section;
            slot.line = line;
            ++used_;
            return;
        }
        if (slot.hash == hash && slot.section == section &&
            IniNamesEqual(lines[std::size_t(slot.line)].key(), folded))
            return;  // the first key of a name wins
    }
}

void IniDocument::KeyTable::grow(std::size_t size) {
    // After the swap `old` holds the former slots and slots_ the empty new table. Stored hashes
    // are reused, and no names need comparing because the old table held each section and name
    // pair once.
    std::vector<Slot> old(size);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& o : old) {
        if (o.line < 0)
            continue;
        std::size_t i = o.hash & mask;
        while (slots_[i].line >= 0)
            i = (i + 1) & mask;
        slots_[i] = o;
    }
}

void IniDocument::KeyTable::shiftFrom(int at) {
    for (Slot& slot : slots_)
        if (slot.line >= at)
            ++slot.line;
}

const IniDocument::SectionIndex* IniDocument::findIndex(std::string_view section) const {
    buildIndex();
    auto it = index_.find(NameKey(section).view());
    return it == index_.end() ? nullptr : &it->second;
}

int IniDocument::findSection(std::string_view section) const {
    const SectionIndex* s = findIndex(section);
    return s ? s->line : -1;
}

int IniDocument::findKey(int sectionLine, std::string_view key) const {
    // A -1 from findSection is accepted and passed on, so both calls can be chained. The index
    // knows only the first header of a name, so the line of a repeated header gives -1 too.
    if (sectionLine < 0 || sectionLine >= static_cast<int>(lines_.size()))
        return -1;
    const SectionIndex* s = findIndex(lines_[sectionLine].section());
    if (!s || s->line != sectionLine)
        return -1;
    return keys_.find(lines_, s->number, NameKey(key).view());
}

int IniDocument::sectionEnd(int sectionLine) const {
    int i = sectionLine + 1;
    while (i < static_cast<int>(lines_.size()) && lines_[i].kind != Line::Section)
        ++i;
    return i;
}

IniDocument::Section IniDocument::section(std::string_view name) const {
    Section s;
    // The handle keeps bare pointers to the document and its index entry, so it must not outlive
    // the document or be used after an edit.
    s.doc_ = this;
    s.index_ = findIndex(name);
    return s;
}

std::optional<std::string_view> IniDocument::Section::find(std::string_view key) const {
    const auto* s = static_cast<const SectionIndex*>(index_);
    if (!s)
        return std::nullopt;
    const int line = doc_->keys_.find(doc_->lines_, s->number, NameKey(key).view());
    if (line < 0)
        return std::nullopt;
    // The view points into the stored line and holds until that line changes. A key with nothing
    // after '=' yields an empty view, which differs from a missing key's nullopt.
    return unquote(doc_->lines_[std::size_t(line)].value());
}

std::optional<std::string_view> IniDocument::find(std::string_view section, std::string_view key) const {
    return this->section(section).find(key);
}

std::string IniDocument::getString(std::string_view section, std::string_view key,
                                   std::string_view def, std::size_t maxLen) const {
    std::string_view value = find(section, key).value_or(def);
    // maxLen leaves room for a terminator: 10 passes at most 9 bytes, 1 passes none, and 0 means
    // no limit. The default is cut the same way.
    if (maxLen > 0 && value.size() > maxLen - 1)
        value = value.substr(0, maxLen - 1);
    return std::string(value);
}

int IniDocument::getInt(std::string_view section, std::string_view key, int def) const {
    const std::optional<std::string_view> v = find(section, key);
    // An empty value gives the default, but text without leading digits gives 0.
    return !v || v->empty() ? def : LeadingInt(*v);
}

bool IniDocument::hasKey(std::string_view section, std::string_view key) const {
    return find(section, key).has_value();
}

bool IniDocument::hasSection(std::string_view section) const { return findIndex(section) != nullptr; }

std::vector<std::string> IniDocument::sectionLines(std::string_view section) const {
    std::vector<std::string> out;
    int start = findSection(section);
    if (start < 0)
        return out;
    for (int i = start + 1, end = sectionEnd(start); i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind == Line::Key) {
            // Unlike find(), this keeps quotes around the value and repeated keys; blanks around
            // '=' are gone, so "a = 1" comes out as a=1.
            out.push_back(std::string(l.key()) + "=" + std::string(l.value()));
        } else {
            std::string_view t = trim(l.raw);
            if (!t.empty() && t.front() != ';')
                out.emplace_back(t);
        }
    }
    return out;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> out;
    const SectionIndex* s = findIndex(section);
    if (!s)
        return out;
    for (int i = s->line + 1, end = sectionEnd(s->line); i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != Line::Key)
            continue;
        if (keys_.find(lines_, s->number, NameKey(l.key()).view()) == i)
            out.emplace_back(l.key());
    }
    return out;
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> out;
    buildIndex();
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Line::Section && index_.at(lower(l.section())).line == i)
            out.emplace_back(l.section());
    }
    return out;
}

void IniDocument::setString(std::string_view section, std::string_view key, std::string_view value) {
    std::string sec = oneLine(trim(section));
    std::string k = oneLine(trim(key));
    std::string v = oneLine(value);
    int start = findSection(sec);
    if (start < 0) {
        // An index rather than a reference, because the second push_back may reallocate lines_;
        // the references are taken after both.
        const int header = static_cast<int>(lines_.size());
        lines_.push_back(classify("[" + sec + "]"));
        lines_.push_back(classify(k + "=" + v));
        const Line& h = lines_[std::size_t(header)];
        const Line& l = lines_[std::size_t(header) + 1];
        // The new lines are judged by what classify made of them: a key such as ;x turns its line
        // into a comment. In such a case the index is marked stale and the next lookup rebuilds
        // it.
        if (indexValid_ && h.kind == Line::Section && l.kind == Line::Key &&
            index_.find(lower(h.section())) == index_.end()) {
            SectionIndex& added = index_[lower(h.section())];
            added.line = header;
            added.number = static_cast<int>(index_.size()) - 1;
            keys_.add(lines_, added.number, NameKey(l.key()).view(), header + 1);
        } else {
            indexValid_ = false;
        }
        return;
    }
    int at = findKey(start, k);
    // The line is rebuilt, so "Port = 3" set to 4 becomes Port=4, and quotes around the old value
    // go.
    if (at >= 0) {
        // Keep the name as the file spells it; only the value changes.
        lines_[at] = classify(std::string(lines_[at].key()) + "=" + v);
        return;  // line numbers unchanged, index still valid
    }
    // New keys go after the last non-blank line of the section, so blank lines
    // that separate it from the next section stay where they are.
    int insertAt = start + 1;
    // With the header at 5, keys at 6 and 7 and a blank at 8, insertAt ends as 8 and the blank
    // moves to 9. Comment lines count as non-blank.
    for (int i = start + 1, end = sectionEnd(start); i < end; ++i)
        if (!trim(lines_[i].raw).empty())
            insertAt = i + 1;
    lines_.insert(lines_.begin() + insertAt, classify(k + "=" + v));
    const Line& added = lines_[std::size_t(insertAt)];
    if (added.kind != Line::Key) {
        indexValid_ = false;
        return;
    }
    // Shift first, add second: the other way round the new key's slot would be shifted too, and
    // add() compares names through line numbers that must already match lines_.
    indexInsertedLine(insertAt);
    keys_.add(lines_, index_.at(lower(lines_[std::size_t(start)].section())).number, NameKey(added.key()).view(),
              insertAt);
}

// Every indexed line at or after `at` moved down by one.
void IniDocument::indexInsertedLine(int at) {
    for (auto& [name, s] : index_)
        if (s.line >= at)
            ++s.line;
    keys_.shiftFrom(at);
}

void IniDocument::setInt(std::string_view section, std::string_view key, int value) {
    setString(section, key, std::to_string(value));
}

void IniDocument::removeKey(std::string_view section, std::string_view key) {
    // Only the first key of the name goes, so a repeated one further down the same section becomes
    // the one found from then on.
    int at = findKey(findSection(section), key);
    if (at < 0)
        return;
    lines_.erase(lines_.begin() + at);
    indexValid_ = false;
}

void IniDocument::removeSection(std::string_view section) {
    int start = findSection(section);
    if (start < 0)
        return;
    // Comments and blank lines up to the next header go too, and a later section of the same name
    // comes into view.
    lines_.erase(lines_.begin() + start, lines_.begin() + sectionEnd(start));
    indexValid_ = false;
}

std::string IniDocument::text() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string out;
    std::size_t total = 0;
    for (const Line& l : lines_)
        total += l.raw.size() + 2;
    out.reserve(total + 3);
    if (bom_)
        out += "\xEF\xBB\xBF";
    for (const Line& l : lines_) {
        out += l.raw;
        out += eol;
    }
    return out;
}

bool IniDocument::save(const std::string& path) const {
    const std::string& target = path.empty() ? path_ : path;
    if (target.empty()) {
        errno = EINVAL;
        return false;
    }
    return writeFileAtomic(target, text());
}

// ---------------------------------------------------------------------------
// One-shot calls. Reads go through a small cache of parsed files keyed by
// path, inode, size and modification time, so a start-up that reads thousands
// of keys from one file parses it once; an atomic replace (new inode) or any
// edit invalidates the entry.

namespace {

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    // Two stamps of a missing file are equal as well, so the result for a missing file is cached
    // until the file appears.
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

class IniCache {
public:
    std::shared_ptr<const IniDocument> get(const std::string& path) {
        FileStamp stamp = stampOf(path);
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->path == path && it->stamp == stamp) {
                    entries_.splice(entries_.begin(), entries_, it);  // most recent first
                    return it->doc;
                }
            }
        }
        // Reading and parsing happen outside the lock, so a slow file does not hold up readers of
        // others. Two threads may thus parse the same path at once; forgetLocked below leaves one
        // entry for it. Ownership is shared, so an evicted document lives on while in use.
        auto doc = std::make_shared<const IniDocument>(IniDocument::load(path));
        // Only cache when the file did not change while it was read.
        if (stampOf(path) == stamp) {
            std::lock_guard<std::mutex> lock(m_);
            forgetLocked(path);
            entries_.push_front({path, stamp, doc});
            if (entries_.size() > kMaxFiles)
                entries_.pop_back();
        }
        return doc;
    }
    void forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_);
        forgetLocked(path);
    }
    // Serialises read-modify-write cycles of this process on any file.
    std::mutex& writeLock() { return write_; }

private:
    static constexpr std::size_t kMaxFiles = 64;
    struct Entry {
        std::string path;
        FileStamp stamp;
        std::shared_ptr<const IniDocument> doc;
    };
    std::mutex m_;
    // Separate from m_, so cached reads go on while a write is saving. A writer takes m_ while
    // holding this one, so the two must not be taken the other way round.
    std::mutex write_;
    std::list<Entry> entries_;
    void forgetLocked(const std::string& path) {
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
    }
};

IniCache& cache() {
    static IniCache c;
    return c;
}

void forgetCached(const std::string& path) { cache().forget(path); }

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, const std::string& file,
                                    std::size_t maxLen) {
    // The temporary shared_ptr holds the document until the result has been copied out, even when
    // another thread evicts the entry meanwhile.
    return cache().get(file)->getString(section, key, def, maxLen);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int def,
                         const std::string& file) {
    return cache().get(file)->getInt(section, key, def);
}

std::vector<std::string> GetPrivateProfileSection(std::string_view section, const std::string& file) {
    return cache().get(file)->sectionLines(section);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
    return cache().get(file)->sectionNames();
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::string& file) {
    std::lock_guard<std::mutex> lock(cache().writeLock());
    // Loaded afresh instead of taken from the cache, whose documents are const and shared with
    // readers. No key deletes the section, no value deletes the key, and deleting what is absent
    // succeeds without writing the file.
    IniDocument doc = IniDocument::load(file);
    // A file that exists but cannot be read must not be replaced by a file
    // holding only this one key.
    if (!doc.exists() && stampOf(file).exists)
        return false;
    if (!key) {
        if (!doc.hasSection(section))
            return true;  // nothing to delete
        doc.removeSection(section);
    } else if (!value) {
        if (!doc.hasKey(section, *key))
            return true;
        doc.removeKey(section, *key);
    } else {
        doc.setString(section, *key, *value);
    }
    bool saved = doc.save(file);
    // Dropped whether or not the save worked, so the next read takes its text anew from load().
    cache().forget(file);
    return saved;
}

}  // namespace plat
