#pragma once
// Companion programs: the measurement server, the 32/64-bit converter, the
// bridge and DRN. They are started without a shell from their files in the
// program folder and found, or asked to close, through the presence channel
// registered under their window title.
#include <string>
#include <string_view>

namespace startup {

inline constexpr const char* kServerTitle = "Pexor";
inline constexpr const char* kConverterTitle = "Kavlet3264Convert_ForPexor";
inline constexpr const char* kServerFile = "Pexo\\exe\\Pexor.exe";
inline constexpr const char* kConverterFile = "Pexo\\exe\\Kavlet3264Convert.exe";
inline constexpr const char* kMainProgramTitle = "CorvaneRGA";

// A plain file name: not empty, no folder separators, not "." or "..", no
// control characters. `ExeFileName` from the INI file must be one, so the INI
// cannot make the program start something outside its folder.
bool isBareFileName(std::string_view name);

// The window title of the bridge: its file name without ".exe". A name that
// does not end in ".exe" is its own title (the four-character cut would eat
// part of the name).
std::string bridgeTitle(std::string_view exeFileName);

// Path of a companion inside the program folder: Windows separators mapped
// and a trailing ".exe" dropped, since the Linux builds have no extension.
std::string companionPath(const std::string& programDir, std::string_view relative);

// Starts `path` detached (its own session, not our child), without a shell,
// arguments or working folder change. False when the file is missing, not
// executable or cannot be started.
bool startDetached(const std::string& path);

}  // namespace startup
