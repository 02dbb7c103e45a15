/*
 * Derives the option text, the log date texts and the log folders from the application object and
 * a time given by the caller, keeping no state here.
 */
#include "program/startup_steps.h"

#include <cstdio>
#include <cstring>

#include "app/varnix_app.h"
#include "sensorlink/comm_log.h"
#include "platform/core/paths.h"

namespace startup {

std::string BuildOptionText(const CVarnixMVXApp& a) {
    std::string text;
    // AutoMesFlag with AnaOutFlag gives "Option : AM/AO", but with AnaOut2Flag only "Option :
    // AO2".
    if (a.AutoMesFlag && !a.PlcFlag && !a.TolimarFlag && !a.AnaOut2Flag && !a.CCLinkFlg)
        text = "AM";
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
    // The reference keeps d an array, so sizeof d is the buffer's size; by value it would decay to
    // a pointer.
    for (auto& d : app.CommLogDate)
        std::snprintf(d, sizeof d, "%4d/%02d/%02d", t.year, t.month, t.day);
}

void CreateCommLogFolders(CVarnixMVXApp& app, const plat::LocalTime& t) {
    sensorlink::commlog::CreateLogFolders(app, app.ProgramFolder, t);
}

}  // namespace startup
