/*
 * Carries out settings writes and turns their results into a line on stderr and a call to a
 * handler set by the program. The save functions write and pass the outcome to CheckSettingsWrite,
 * which reports a failure or announces a success. Unreadable files go through
 * NoteUnreadableSettings, which speaks once per path until a later successful write finds the file
 * readable again. The handlers and the paths already told are shared state under one mutex, and
 * handlers run on the calling thread after it is released.
 */
#include "platform/core/settings_write.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>

#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"

namespace plat {

namespace {

struct Reporting {
    std::mutex m;
    std::function<void(const SettingsWriteFailure&)> report;
    std::function<void(const std::string&)> written;
    std::set<std::string> unreadableTold;
};

Reporting& reporting() {
    static Reporting r;
    return r;
}

}  // namespace

std::string SettingsFailureText(const SettingsWriteFailure& f) {
    if (f.unreadable)
        return "The settings file " + f.path + " cannot be read.\n" + f.reason +
               "\nThe defaults are used in this session, and the file is not replaced.";
    return "Failed to write the settings file " + f.path + ".\n" + f.reason +
           "\nThe settings of this session are not kept.";
}

void SetSettingsFailureReport(std::function<void(const SettingsWriteFailure&)> report) {
    std::lock_guard<std::mutex> lock(reporting().m);
    reporting().report = std::move(report);
}

void SetSettingsWrittenNote(std::function<void(const std::string& path)> note) {
    std::lock_guard<std::mutex> lock(reporting().m);
    reporting().written = std::move(note);
}

bool CheckSettingsWrite(bool ok, const std::string& path, WriteAt at, int error, std::string_view caption) {
    std::function<void(const SettingsWriteFailure&)> report;
    std::function<void(const std::string&)> written;
    {
        // The handlers are copied under the lock and called after it: one that calls back into
        // these functions would otherwise deadlock on the mutex.
        std::lock_guard<std::mutex> lock(reporting().m);
        report = reporting().report;
        written = reporting().written;
    }
    if (ok) {
        // A write with nothing to write (a profile without changes) says
        // nothing about a file that still cannot be read.
        if (unreadableReason(path) != 0)
            return true;
        {
            std::lock_guard<std::mutex> lock(reporting().m);
            reporting().unreadableTold.erase(path);
        }
        if (written)
            written(path);
        return true;
    }
    SettingsWriteFailure f;
    f.path = path;
    // An errno of 0 would read as success, so a failure that left no reason is shown as an
    // input/output error.
    f.reason = std::strerror(error != 0 ? error : EIO);
    f.at = at;
    f.caption = std::string(caption);
    std::cerr << program_invocation_short_name << ": could not write " << path << ": " << f.reason << "\n";
    if (report)
        report(f);
    return false;
}

void NoteUnreadableSettings(const std::string& path, int error) {
    std::function<void(const SettingsWriteFailure&)> report;
    {
        std::lock_guard<std::mutex> lock(reporting().m);
        // The second member is false when the path was already in the set: that file has been told
        // of, so nothing more is said.
        if (!reporting().unreadableTold.insert(path).second)
            return;
        report = reporting().report;
    }
    SettingsWriteFailure f;
    f.path = path;
    f.reason = std::strerror(error != 0 ? error : EIO);
    f.at = WriteAt::Background;
    f.caption = kFileReadErrorCaption;
    f.unreadable = true;
    std::cerr << program_invocation_short_name << ": cannot read " << path << ": " << f.reason << "\n";
    if (report)
        report(f);
}

bool TellIfUnreadable(const std::string& path) {
    const int why = unreadableReason(path);
    if (why == 0)
        return false;
    NoteUnreadableSettings(path, why);
    return true;
}

bool SaveSettingsFile(const IniDocument& ini, const std::string& path, WriteAt at) {
    // Cleared first so that a value left by some earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    const bool ok = ini.save(path);
    // Copied at once, since the calls that follow may change errno before the report is made.
    const int error = errno;
    if (ok)
        IniDocument::forgetUnsaved(path);
    else
        IniDocument::keepUnsaved(path, ini.text());
    return CheckSettingsWrite(ok, path, at, error);
}

bool WriteSettingsFile(const std::string& path, std::string_view bytes, WriteAt at) {
    errno = 0;
    const bool ok = writeFileAtomic(path, bytes);
    return CheckSettingsWrite(ok, path, at, errno);
}

bool FlushSettings(RegistryProfile& profile, WriteAt at) {
    errno = 0;
    // An unchanged profile also gives true without writing, so the written note goes out for it
    // too, provided the file can be read.
    const bool ok = profile.flush();
    return CheckSettingsWrite(ok, profile.path(), at, errno);
}

}  // namespace plat
