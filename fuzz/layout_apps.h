// What the two graph layout fuzz targets share: the folder the layout file
// is written in, and the app that reads and saves it with the one that
// reads it back.
#pragma once

#include <string>

#include "app/varnix_app.h"
#include "fuzz/work_folder.h"

namespace fuzzlayout {

// Made once (each app holds start-up tables whose allocation and release
// would take most of an input's time). Only the layout is input state; it
// is reset to a new app's before each read.
struct Apps {
    std::string dir;   // empty when no folder could be made
    CVarnixMVXApp* first = nullptr;
    CVarnixMVXApp* again = nullptr;
    std::string layoutFile() const { return dir + "/Graph_Layout.INI"; }
};

inline Apps MakeApps() {
    Apps a;
    a.dir = fuzzwork::MakeWorkFolder("fuzz-layout");
    a.first = new CVarnixMVXApp;
    a.again = new CVarnixMVXApp;
    for (CVarnixMVXApp* app : {a.first, a.again}) {
        app->SetProgramFolder(a.dir);
        // The layout never reads the recipes: without the tables a leak
        // check has 90 MB less to scan.
        app->RecipeTable.reset();
    }
    return a;
}

inline void ReadLayout(CVarnixMVXApp& app) {
    app.Layout = LayoutMatrix{};
    app.LoadGraphLayout();
}

}  // namespace fuzzlayout
