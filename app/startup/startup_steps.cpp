/*
 * Derives start-up data from the settings in the application object: a one-line summary of the
 * active options, the date of the communication logs and a pair of log paths per sensor. The
 * option text is returned, while the two log functions fill fixed character arrays in the object.
 * ProgramFolder must already end with '/', since folder names are appended to it directly.
 */
#include "app/startup/startup_steps.h"

#include <cstdio>
#include <cstring>

#include "app/varnix_app.h"
#include "platform/core/paths.h"

namespace startup {

std::string BuildOptionText(const CVarnixMVXApp& a) {
    std::string text;
    if (a.AutoMesFlag && !a.PlcFlag && !a.TolimarFlag && !a.AnaOut2Flag && !a.CCLinkFlg)
        text = "AM";
    // Replaces the text, so with the PLC link also on the result is "Option : TL/PL".
    if (a.TolimarFlag)
        text = "TL";  // the sequencer mode
    auto add = [&](bool on, const char* code) {
        if (!on)
            return;
        if (!text.empty())
            text += "/";
        text += code;
    };
    add(a.HostCOMFlag, "HO");
    add(a.HeProofFlag, "HE");
    add(a.AnaOutFlag, "AO");
    add(a.AnaOut2Flag, "AO2");
    add(a.TavikFlag, "TK");
    add(a.PlcFlag, "PL");
    add(a.CCLinkFlg, "IE");
    add(a.Auto_CSV_Save_Flag == 1, "CSV");
    return "Option : " + (text.empty() ? std::string("Nothing") : text);
}

void SetCommLogDates(CVarnixMVXApp& app, const plat::LocalTime& t) {
    for (auto& d : app.CommLogDate)
        std::snprintf(d, sizeof d, "%4d/%02d/%02d", t.year, t.month, t.day);
}

namespace {
void setPath(char (&dst)[260], const std::string& path) {
    std::snprintf(dst, sizeof dst, "%s", path.c_str());
}
}  // namespace

void CreateCommLogFolders(CVarnixMVXApp& app, const plat::LocalTime& t) {
    std::string driveRoot = app.ProgramFolder;  // the fallback of every step
    std::string root = app.ProgramFolder + "COMMLOG/";
    if (!plat::makeDirs(root))
        root = driveRoot;
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", t.year % 100, t.month, t.day);
    for (const char* prefix : {"Q_", "cmd_"}) {
        std::string base = root;
        for (int n = 1; n <= 32; ++n) {
            std::string folder = base + "S" + std::to_string(n) + "/";
            if (!plat::makeDirs(folder)) {
                // The rest of this prefix now works under the program folder: if S5 fails, its
                // file goes straight into that folder and S6 is tried as a subfolder there. The
                // next prefix starts again at root.
                base = driveRoot;
                folder = base;
            }
            std::string file = folder + prefix + "S" + std::to_string(n) + "_" + date + "_01.TXT";
            setPath(std::strcmp(prefix, "Q_") == 0 ? app.CommLogPath[n] : app.CmdLogPath[n], file);
        }
    }
}

}  // namespace startup
