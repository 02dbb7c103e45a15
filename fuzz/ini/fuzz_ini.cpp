// Parses arbitrary bytes as a settings file, then looks up, edits and
// re-serialises it: nothing may crash, and the text written must parse back
// to the same lookups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    plat::IniDocument doc = plat::IniDocument::parse(text);
    for (const auto& section : doc.sectionNames()) {
        doc.sectionLines(section);
        for (const auto& key : doc.keys(section)) {
            std::string v = doc.getString(section, key, "", 16);
            if (v.size() > 15)
                std::abort();
            doc.getInt(section, key, -1);
        }
    }
    // Probe names taken from the input itself.
    std::string probe = text.substr(0, size % 17);
    doc.getString(probe, probe, "d");
    doc.setString(probe, "k", probe);
    doc.removeKey(probe, probe);
    std::string out = doc.text();
    plat::IniDocument again = plat::IniDocument::parse(out);
    for (const auto& section : doc.sectionNames())
        for (const auto& key : doc.keys(section))
            if (again.getString(section, key) != doc.getString(section, key))
                std::abort();
    if (size > 0) {
        doc.removeSection(doc.sectionNames().empty() ? probe : doc.sectionNames().front());
        doc.text();
    }
    plat::LeadingInt(text);
    return 0;
}
