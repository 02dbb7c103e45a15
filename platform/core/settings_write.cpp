#include "platform/core/settings_write.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"

namespace plat {

namespace {

struct Reporting {
    std::mutex m;
    std::function<void(const SettingsWriteFailure&)> report;
    std::function<void(const std::string&)> written;
};

Reporting& reporting() {
    static Reporting r;
    return r;
}

}  // namespace

std::string SettingsFailureText(const SettingsWriteFailure& f) {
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
        std::lock_guard<std::mutex> lock(reporting().m);
        report = reporting().report;
        written = reporting().written;
    }
    if (ok) {
        if (written)
            written(path);
        return true;
    }
    SettingsWriteFailure f;
    f.path = path;
    f.reason = std::strerror(error != 0 ? error : EIO);
    f.at = at;
    f.caption = std::string(caption);
    std::cerr << program_invocation_short_name << ": could not write " << path << ": " << f.reason << "\n";
    if (report)
        report(f);
    return false;
}

bool SaveSettingsFile(const IniDocument& ini, const std::string& path, WriteAt at) {
    errno = 0;
    const bool ok = ini.save(path);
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
    const bool ok = profile.flush();
    return CheckSettingsWrite(ok, profile.path(), at, errno);
}

}  // namespace plat
