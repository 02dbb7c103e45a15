#pragma once
// The log of the PLC link. At construction it reads its switch and folder
// limit, warns about a limit below 1000 bytes, makes its folder "PLCLOG" in
// the program folder and works out the day's first file name. The link
// writes only what it has to report about its configuration (outputs it
// cannot carry), so the folder stays empty in a sound installation.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CPlcLog {
public:
    struct Settings {
        std::string programFolder;   // ends with '/'
        std::string iniPath;         // the program's INI file
        // An OK message box (text, caption).
        std::function<void(const std::string& text, const std::string& caption)> messageBox;
    };

    // kind 2: the PLC log ("P_" files in "PLCLOG/", section [PLC]).
    CPlcLog(int kind, const Settings& settings);
    virtual ~CPlcLog() = default;

    const std::string& FileName() const { return m_szFileName; }
    const std::string& Folder() const { return m_szFolder; }
    bool LogOn() const { return m_bLogOn != 0; }
    int Kind() const { return m_nKind; }
    const std::string& Prefix() const { return m_szPrefix; }
    std::uint64_t FolderLimit() const { return m_nFolderLimit; }
    // Appends "hh:mm:ss <text>" to the day's file (any thread), moving on to
    // the next file by day and size and keeping the folder under its limit.
    // False when the log is off or the file cannot be written.
    bool WriteLine(const std::string& text);

private:
    std::string m_szFileName;
    std::string m_szFolder;
    int m_bLogOn = 0;
    int m_nKind = 0;
    std::string m_szPrefix;
    std::uint64_t m_nFolderLimit = 0;
    std::mutex lock_;
};
