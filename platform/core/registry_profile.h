#pragma once
// The per-user settings store that stands in for the registry profile of the
// program ("CORVANE" / "CorvaneRGA"). One file under the user's configuration
// folder; CORVANE_PROFILE names another file (tests, demos). Sections hold
// integer, string and binary values; the file itself is written atomically.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

class RegistryProfile {
public:
    // Opens the store at `file`; an empty name takes CORVANE_PROFILE, else
    // $XDG_CONFIG_HOME (or ~/.config)/CORVANE/CorvaneRGA.ini.
    explicit RegistryProfile(std::string file = {});
    // Writes pending changes (flush()).
    ~RegistryProfile();
    RegistryProfile(const RegistryProfile&) = delete;
    RegistryProfile& operator=(const RegistryProfile&) = delete;
    static std::string defaultPath(const std::string& company = "CORVANE",
                                   const std::string& app = "CorvaneRGA");

    const std::string& path() const { return path_; }

    int getInt(std::string_view section, std::string_view key, int def) const;
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
    // The value as text (a tagged text or number, or a value without a type
    // tag as it stands); nullopt when missing or binary.
    std::optional<std::string> getText(std::string_view section, std::string_view key) const;
    std::optional<std::vector<std::uint8_t>> getBinary(std::string_view section,
                                                        std::string_view key) const;
    bool has(std::string_view section, std::string_view key) const;

    void writeInt(std::string_view section, std::string_view key, int value);
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeBinary(std::string_view section, std::string_view key,
                     const std::vector<std::uint8_t>& value);
    void removeSection(std::string_view section);
    void removeKey(std::string_view section, std::string_view key);

    // Writes the store when anything changed; false on failure. The file is
    // readable by its owner only (it may hold secrets' hashes).
    [[nodiscard]] bool flush();
    // Re-reads the file (discarding unsaved changes).
    void reload();

    // Recent file list ("Recent File List", "File1".."File5"), newest first.
    std::vector<std::string> recentFiles(int count = 5) const;
    void addRecentFile(const std::string& path, int count = 5);

private:
    std::string path_;
    mutable std::mutex mutex_;
    // Values in first-written order with names as first spelled; the value is
    // kept encoded as stored ("i:12", "s:text", "b:0a1b").
    struct Entry { std::string section, key, value; };
    std::vector<Entry> entries_;
    // A section and key as asked for: looked up without building a string.
    struct KeyRef { std::string_view section, key; };
    // Hash and equality of index keys, ASCII case folded, so that a stored
    // "section\nkey" and a KeyRef of the same names meet.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view joined) const;
        std::size_t operator()(const KeyRef& k) const;
    };
    struct KeyEq {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
        bool operator()(const KeyRef& a, std::string_view b) const;
        bool operator()(std::string_view a, const KeyRef& b) const { return (*this)(b, a); }
    };
    // lower-cased "section\nkey" -> index into entries_
    std::unordered_map<std::string, int, KeyHash, KeyEq> index_;
    bool dirty_ = false;
    // The file was there but could not be read: this session's values were
    // written over nothing, and go over what the file holds once it can be
    // read (until then its writes fail).
    bool unreadAtLoad_ = false;
    int find(std::string_view section, std::string_view key) const;
    void put(std::string_view section, std::string_view key, std::string value);
    void rebuildIndex();
    void load();
};

}  // namespace plat
