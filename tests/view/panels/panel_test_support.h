#pragma once
// The view fixture with the mode panels installed and the panels' colours.
#include <cstdint>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "tests/view/view_test_support.h"
#include "view/drawing_objects.h"
#include "view/panels/mode_panels.h"

namespace paneltest {

inline constexpr plat::ui::COLORREF kMeasuring = 0x00FF00, kCalibration = 0x00FFFF, kIonCurrent = 0x800080;

struct PanelFixture : viewtest::ViewFixture {
    void SetUp() override {
        viewtest::ViewFixture::SetUp();
        CVarnixMVXApp& app = theApp();
        app.MeasuringColor = kMeasuring;
        app.CalibrationColor = kCalibration;
        app.IonCurrentColor = kIonCurrent;
        view::BuildDrawingObjects(app, true);
        panels::InstallModePanels();
    }
    // Log lines that contain `part`.
    int Count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : view->log) n += l.find(part) != std::string::npos;
        return n;
    }
    bool Contains(const std::string& part) const { return Count(part) > 0; }
    // The whole panel of the document's mode, drawn afresh into the log.
    void Draw() {
        view->log.clear();
        switch (doc->MeasurementMode) {
        case 3: view->DrawAnalogLayout(); break;
        case 4: view->DrawCalibrationLayout(); break;
        case 5: view->DrawDegasPanel(); break;
        default: break;
        }
    }
};

}  // namespace paneltest
