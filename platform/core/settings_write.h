#pragma once
// The one place where a write of a settings file or of the profile is
// checked and, when it failed, told. A failure in a command the operator
// gave is shown at once ("File save error", naming the file and the
// reason); outside a command (a timer, the start, the exit) it goes to
// stderr and to the program's once-only report. A settings file that could
// not be written keeps its values in memory until the program ends.
#include <functional>
#include <string>
#include <string_view>

namespace plat {

class IniDocument;
class RegistryProfile;

enum class WriteAt {
    Command,     // in a command: the box at once
    Background,  // a timer, the start, the exit: stderr and the once-only report
};

inline constexpr const char* kFileSaveErrorCaption = "File save error";

struct SettingsWriteFailure {
    std::string path;
    std::string reason;  // the system's text for the error
    WriteAt at = WriteAt::Command;
    std::string caption = kFileSaveErrorCaption;
    // Not a write: the file exists but could not be read, so this session
    // runs on the defaults and the file is left as it is.
    bool unreadable = false;
};

inline constexpr const char* kFileReadErrorCaption = "File read error";

// The box text of a failure: the file, the reason, what it means.
std::string SettingsFailureText(const SettingsWriteFailure& f);

// How the program tells a failure (its box, its once-only report); without
// one, only the stderr line. A null function removes it.
void SetSettingsFailureReport(std::function<void(const SettingsWriteFailure&)> report);
// Tells that `path` was written after all (the once-only report may tell
// its next failure again).
void SetSettingsWrittenNote(std::function<void(const std::string& path)> note);

// Checks a write's result: `ok` as the write returned it, `error` the errno
// it left. Tells a failure (stderr and the report) and returns `ok`.
bool CheckSettingsWrite(bool ok, const std::string& path, WriteAt at, int error,
                        std::string_view caption = kFileSaveErrorCaption);

// Tells, once for each file until it is written after all, that the
// settings file `path` exists but cannot be read (`error` the reason). Its
// writes fail until it can be read (writeFileAtomic), so it is never
// replaced by the defaults this session runs on.
void NoteUnreadableSettings(const std::string& path, int error);
// When `path` exists but cannot be read, tells it (NoteUnreadableSettings)
// and returns true.
bool TellIfUnreadable(const std::string& path);

// Writes a settings file through the check. On failure the document's text
// is kept in memory, so that the file reads back as written until the end.
bool SaveSettingsFile(const IniDocument& ini, const std::string& path, WriteAt at = WriteAt::Command);
// Replaces a settings file of bytes through the check.
bool WriteSettingsFile(const std::string& path, std::string_view bytes, WriteAt at = WriteAt::Command);
// Flushes the profile through the check (its values stay in memory anyway).
bool FlushSettings(RegistryProfile& profile, WriteAt at = WriteAt::Command);

}  // namespace plat
