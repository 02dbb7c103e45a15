#pragma once
// Private-profile INI files with the semantics stored settings files rely on:
// case-insensitive section and key names, first match wins, blanks around names
// and values trimmed, one pair of surrounding quotes removed, integer reading of
// the leading signed decimal number, writes that keep every other line.
//
// Two ways in:
//  - the free functions read or write one value at a time straight from disk,
//    like the classic private-profile calls;
//  - IniDocument loads a file once for fast bulk reading (start-up reads tens of
//    thousands of keys) and can save all its edits in one atomic replace.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

// A loaded or parsed document may be read from several threads at once; after
// an edit, reads and edits must come from one thread (the first read after an
// edit rebuilds the lookup index).
class IniDocument {
public:
    IniDocument() = default;
    // Loads `path`; a missing or unreadable file gives an empty document
    // (exists() tells which). An unreadable one is told once
    // (NoteUnreadableSettings). Never throws.
    static IniDocument load(const std::string& path);
    // Parses text held in memory (used by tests and by readers of embedded
    // defaults).
    static IniDocument parse(const std::string& text);

    bool exists() const { return exists_; }
    const std::string& path() const { return path_; }

    // Value of the first matching key of the first matching section, or
    // `def` when missing. When maxLen > 0 the result is cut to maxLen - 1
    // bytes, as a caller's buffer of maxLen bytes would be.
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view def = {}, std::size_t maxLen = 0) const;
    // The same value without a copy: nullopt when the key is missing. The
    // view is into the document and holds until its next edit.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;
    // A section looked up once for reading many of its keys; like the
    // values it reads, it holds until the document's next edit.
    class Section {
    public:
        // As IniDocument::find.
        std::optional<std::string_view> find(std::string_view key) const;

    private:
        friend class IniDocument;
        const IniDocument* doc_ = nullptr;
        const void* index_ = nullptr;  // the section's SectionIndex
    };
    Section section(std::string_view name) const;
    // The leading optionally signed decimal number of the value ("12abc" is
    // 12, "abc" is 0); `def` when the key is missing or its value is empty.
    int getInt(std::string_view section, std::string_view key, int def) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;
    // Every "key=value" line of the section as stored (names and values trimmed,
    // quotes kept), lines without '=' included as they are; comments skipped.
    std::vector<std::string> sectionLines(std::string_view section) const;
    // Keys of a section in file order.
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> sectionNames() const;

    // Edits in memory; save() writes them.
    void setString(std::string_view section, std::string_view key, std::string_view value);
    void setInt(std::string_view section, std::string_view key, int value);
    void removeKey(std::string_view section, std::string_view key);
    void removeSection(std::string_view section);

    // Writes the document to `path` (its own path when empty) through a
    // temporary file and a rename. Returns false on any failure, leaving the
    // old file untouched.
    [[nodiscard]] bool save(const std::string& path = {}) const;
    std::string text() const;

    // A settings file whose write failed keeps its values in memory until
    // the program ends: load() of `path` reads this text instead of the
    // disk, until a later write of the path succeeds (forgetUnsaved()).
    static void keepUnsaved(const std::string& path, const std::string& text);
    static void forgetUnsaved(const std::string& path);

private:
    struct Line {
        std::string raw;  // line as read, without line end
        // Places in `raw`: the name of a section header or of a key line, and
        // a key line's value, each trimmed (quotes kept). No strings of their
        // own: a settings file is read whole many times over.
        std::size_t nameAt = 0, nameSize = 0, valueAt = 0, valueSize = 0;
        enum Kind { Other, Section, Key } kind = Other;
        std::string_view section() const { return std::string_view(raw).substr(nameAt, nameSize); }
        std::string_view key() const { return std::string_view(raw).substr(nameAt, nameSize); }
        std::string_view value() const { return std::string_view(raw).substr(valueAt, valueSize); }
    };
    // Lookup index: lower-cased section name -> first header line, and per
    // section lower-cased key -> first key line. Adding a key or a section
    // keeps it in step (files of hundreds of keys are written key by key);
    // other edits rebuild it on the next lookup. Looked up by a view of the
    // name lower-cased on the stack: a read makes no string.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <class T>
    using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;
    // The keys of all sections by open addressing over the lines
    // themselves: an entry is a key line's number, its section's number and
    // a hash of both, and names are compared in the lines, so a file of
    // hundreds of keys is indexed in one table rather than in a node and a
    // string per key.
    class KeyTable {
    public:
        // Emptied, sized for `keys` entries.
        void reset(std::size_t keys);
        // The first line of the key named `folded` (trimmed, lower-cased)
        // in section number `section`; -1 when there is none.
        int find(const std::vector<Line>& lines, int section, std::string_view folded) const;
        // Enters key line `line` unless a key of its name is in already.
        void add(const std::vector<Line>& lines, int section, std::string_view folded, int line);
        // Every line at or after `at` moved down by one.
        void shiftFrom(int at);

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::int32_t section = 0;
            std::int32_t line = -1;  // -1: free
        };
        std::vector<Slot> slots_;  // a power of two long, or empty
        std::size_t used_ = 0;
        void grow(std::size_t size);
    };
    struct SectionIndex {
        int line = -1;
        int number = 0;  // in the order the index met the sections
    };
    std::vector<Line> lines_;
    std::string path_;
    bool exists_ = false;
    bool crlf_ = true;
    bool bom_ = false;  // the file began with a UTF-8 byte order mark; kept on save
    mutable NameMap<SectionIndex> index_;
    mutable KeyTable keys_;
    mutable bool indexValid_ = false;

    friend class IniDocumentAccess;
    void buildIndex() const;
    void indexInsertedLine(int at);
    const SectionIndex* findIndex(std::string_view section) const;
    int findSection(std::string_view section) const;
    int findKey(int sectionLine, std::string_view key) const;
    int sectionEnd(int sectionLine) const;
    static Line classify(std::string raw);
};

// Classic one-shot calls. `file` is a full path.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, const std::string& file,
                                    std::size_t maxLen = 0);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int def,
                         const std::string& file);
std::vector<std::string> GetPrivateProfileSection(std::string_view section,
                                                  const std::string& file);
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);
// value == nullopt deletes the key; key == nullopt deletes the section.
// Creates the file and the section when missing; atomic replace.
bool WritePrivateProfileString(std::string_view section,
                               std::optional<std::string_view> key,
                               std::optional<std::string_view> value,
                               const std::string& file);

// The reader's rules for names, for writers that must agree with it: the
// blanks trimmed around names and values, and names equal but for the case
// of A-Z.
std::string_view IniTrim(std::string_view text);
bool IniNamesEqual(std::string_view a, std::string_view b);

// Leading optionally signed decimal number of a text, as the profile calls
// read integers ("  -12x" is -12, "x" is 0). Saturates at the int range.
int LeadingInt(std::string_view text);

}  // namespace plat
