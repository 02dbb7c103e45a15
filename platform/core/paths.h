#pragma once
// Program folder and path helpers. Stored settings and the literal folder
// names of the program use Windows separators; they are mapped to '/'.
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// Folder of the running executable, or CORVANE_HOME when set; always ends
// with '/'.
std::string programDir();
// Name of the program ("CorvaneRGA"), used to derive the INI and RCP names.
std::string programName();
void setProgramName(const std::string& name);
// programDir() + programName() + "." + ext ("INI", "RCP").
std::string programFile(const std::string& ext);

// "COMMLOG\\" -> "COMMLOG/", "Pexo\\exe\\Pexor.exe" -> "Pexo/exe/Pexor.exe".
std::string toNativePath(std::string path);
// Joins a folder and a name with exactly one '/'.
std::string joinPath(const std::string& folder, const std::string& name);
// `path` as a full name: a relative name is taken from the working folder
// of this process, and "." and ".." steps are folded away. Links are kept
// as they are. An empty name stays empty.
std::string absolutePath(const std::string& path);
// Free bytes of the file system holding `folder` (QueryFreeSpace).
std::optional<std::uint64_t> freeSpace(const std::string& folder);
bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// True when `folder` exists and this process can create a file in it (tried
// with a file made and removed again; the program folder must be writable:
// settings, logs and data are written there).
bool isWritableDir(const std::string& folder);
// Creates the folder and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);

}  // namespace plat
