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
#include <vector>

namespace plat {

class RegistryProfile {
public:
    // Opens the store at `file`; an empty name takes CORVANE_PROFILE, else
    // $XDG_CONFIG_HOME (or ~/.config)/CORVANE/CorvaneRGA.ini.
    explicit RegistryProfile(std::string file = {});
    static std::string defaultPath(const std::string& company = "CORVANE",
                                   const std::string& app = "CorvaneRGA");

    const std::string& path() const { return path_; }

    int getInt(std::string_view section, std::string_view key, int def) const;
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view def = {}) const;
    std::optional<std::vector<std::uint8_t>> getBinary(std::string_view section,
                                                        std::string_view key) const;
    bool has(std::string_view section, std::string_view key) const;

    void writeInt(std::string_view section, std::string_view key, int value);
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeBinary(std::string_view section, std::string_view key,
                     const std::vector<std::uint8_t>& value);
    void removeSection(std::string_view section);

    // Writes the store when anything changed; false on failure.
    bool flush();
    // Re-reads the file (discarding unsaved changes).
    void reload();

    // Recent file list ("Recent File List", "File1".."File5"), newest first.
    std::vector<std::string> recentFiles(int count = 5) const;
    void addRecentFile(const std::string& path, int count = 5);

private:
    std::string path_;
    mutable std::mutex mutex_;
    // section (lower-cased) -> key (lower-cased) -> (original key, encoded value)
    struct Entry { std::string section, key, value; };
    std::vector<Entry> entries_;
    bool dirty_ = false;
    int find(std::string_view section, std::string_view key) const;
    void load();
};

}  // namespace plat
