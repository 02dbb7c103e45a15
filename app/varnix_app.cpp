/*
 * Builds the shared application object and keeps its basic services: file paths, message sink,
 * registry profile, watchdog and unit and colour helpers. Construction allocates the recipe table,
 * fills labels and default names, then derives the INI and recipe paths from the program's own
 * location. Other code reaches the object through theApp, which prefers an installed instance over
 * the process-wide one.
 */
#include "app/varnix_app.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/core/paths.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"

namespace {

// Rows 0..13 of the time-axis labels; the other rows stay empty.
const char* const kTimeAxisLabels[14][7] = {
    {"10sec", "20sec", "30sec"},
    {"15sec", "30sec", "45sec", "60sec"},
    {".5min", "1min", "1.5min", "2min"},
    {"1min", "2min", "3min", "4min", "5min"},
    {"2min", "4min", "6min", "8min", "10min"},
    {"5min", "10min", "15min"},
    {"10min", "20min", "30min"},
    {"15min", "30min", "45min", "60min"},
    {".5h", "1h", "1.5h", "2h"},
    {"1h", "2h", "3h", "4h", "5h"},
    {"2h", "4h", "6h", "8h", "10h"},
    {"6h", "12h", "18h", "24h"},
    {"1d", "2d", "3d"},
    {"1d", "2d", "3d", "4d", "5d", "6d", "7d"},
};

CVarnixMVXApp* g_installed = nullptr;

// A record is plain bytes, so zero bytes are a zeroed slot.
static_assert(std::is_trivial_v<RecipeRecord> && std::is_standard_layout_v<RecipeRecord>);

RecipeRecord* zeroedRecipeTable() {
    void* p = std::calloc(kRecipeTableSize, sizeof(RecipeRecord));
    if (!p)
        throw std::bad_alloc();
    return static_cast<RecipeRecord*>(p);
}

}  // namespace

// The table comes from calloc, so it has to be released with free; the default array delete would
// not match.
void CVarnixMVXApp::FreeRecipeTable::operator()(RecipeRecord* p) const { std::free(p); }

// Only the address of silent_ is taken here, which is valid although that member is constructed
// after messages_.
CVarnixMVXApp::CVarnixMVXApp() : RecipeTable(zeroedRecipeTable()), messages_(&silent_) {
    for (int n = 1; n <= kMaxSensors; ++n) {
        char label[8];
        std::snprintf(label, sizeof label, "#%02d", n);
        Link[n].SensorLabel = label;
    }
    FillTimeAxisLabels();
    std::strcpy(ExeFileName, "Nerovex.exe");
    std::strcpy(DeviceName, "AIO000");
    SetProgramFolder(plat::programDir(), plat::programName());
}

CVarnixMVXApp::~CVarnixMVXApp() {
    StopWatchdog();
    // Clear the pointer so that theApp falls back to the process object instead of returning a
    // destroyed one.
    if (g_installed == this) g_installed = nullptr;
}

void CVarnixMVXApp::SetProgramFolder(const std::string& folder, const std::string& programName) {
    ProgramFolder = folder;
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    ProgramName = programName.empty() ? std::string("CorvaneRGA") : programName;
    // Both paths are computed here once; assigning ProgramFolder or ProgramName directly leaves
    // them unchanged.
    IniPath = ProgramFolder + ProgramName + ".INI";
    RcpPath = ProgramFolder + ProgramName + ".RCP";
}

std::string CVarnixMVXApp::FoundOrGiven(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A bare file name is looked up in the current directory. Otherwise the folder keeps its
    // slash: "/opt/x/Foo.INI" splits into "/opt/x/" and "Foo.INI".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    return plat::findFileNoCase(folder, name).value_or(path);
}

std::string CVarnixMVXApp::SettingsFile(const std::string& name) const { return FoundOrGiven(ProgramFolder + name); }

std::string ProgramNameFromModulePath(const std::string& modulePath) {
    const std::size_t slash = modulePath.rfind('/');
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    // Only a short alphabetic extension ("exe", "bin") is one: "Foo-4.0" keeps
    // its version.
    const std::size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name, not an extension, so ".bin" stays whole.
    if (dot != std::string::npos && dot > 0) {
        const std::string ext = name.substr(dot + 1);
        const bool letters = std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
        if (!ext.empty() && ext.size() <= 3 && letters) name.erase(dot);
    }
    return name.empty() ? std::string("CorvaneRGA") : name;
}

void CVarnixMVXApp::SetMessages(AppMessages* m) { messages_ = m ? m : &silent_; }

plat::RegistryProfile& CVarnixMVXApp::profile() {
    // Checked on each call, so a profile set later takes over even when an own one is already
    // open.
    if (Profile) return *Profile;
    if (!ownProfile_) ownProfile_ = std::make_unique<plat::RegistryProfile>();
    return *ownProfile_;
}

void CVarnixMVXApp::FillTimeAxisLabels() {
    // Rows shorter than seven labels end in null pointers, which must become "" because a
    // std::string cannot be assigned from null. The row test comes first, keeping rows 14 to 30
    // out of the smaller source table.
    for (int r = 0; r < 31; ++r)
        for (int c = 0; c < 7; ++c)
            TimeAxisLabels[r][c] = (r < 14 && kTimeAxisLabels[r][c]) ? kTimeAxisLabels[r][c] : "";
}

double CVarnixMVXApp::PressureUnitFactor() const {
    if (PressUnit == 0) return 1.0;
    if (PressUnit == 1) return 0.0075;
    return 0.01;
}

COLORREF CVarnixMVXApp::DimColor(COLORREF c) {
    // Each channel is cut to three quarters and rounded down: 0xffc0c0 becomes 0xbf9090, since 255
    // gives 191 and 192 gives 144. Bits above the blue byte are dropped.
    const auto dim = [](unsigned v) { return static_cast<unsigned>(v * 0.75); };
    const unsigned r = dim(c & 0xff), g = dim((c >> 8) & 0xff), b = dim((c >> 16) & 0xff);
    return r | (g << 8) | (b << 16);
}

void CVarnixMVXApp::StartWatchdog() {
    if (!Watchdog) Watchdog = std::make_unique<CWDThread>();
    Watchdog->Start();
}

void CVarnixMVXApp::StopWatchdog() {
    // The destructor calls this again after an explicit stop, when the pointer is already null.
    if (Watchdog) {
        Watchdog->Stop();
        Watchdog.reset();
    }
}

CVarnixMVXApp& theApp() {
    if (g_installed) return *g_installed;
    // Created on the first call that finds nothing installed, so a test that installs its own
    // object beforehand does not trigger this one.
    static CVarnixMVXApp process;
    return process;
}

// The pointer is not owned: the caller keeps the object alive, and null brings back the process
// object.
void SetTheApp(CVarnixMVXApp* app) { g_installed = app; }
