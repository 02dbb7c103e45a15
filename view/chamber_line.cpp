// Chamber status line (see chamber_line.h).
#include "view/chamber_line.h"

#include <algorithm>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/varnix_view.h"

namespace view {
namespace {

const ChamberPlantSource* g_source = nullptr;

struct ChamberLineDocState : doc::DocExtension {
    int MeasurementAllowed = 0;
};

constexpr int kDegasMode = 5;
constexpr plat::ui::COLORREF kAllowedBack = plat::ui::RGB(0, 180, 0);

}  // namespace

void InstallChamberPlantSource(const ChamberPlantSource* source) { g_source = source; }
const ChamberPlantSource* InstalledChamberPlantSource() { return g_source; }

void SetMeasurementAllowed(CVarnixMVXDoc& d, bool allowed) {
    d.Extension<ChamberLineDocState>().MeasurementAllowed = allowed ? 1 : 0;
}
bool MeasurementAllowed(CVarnixMVXDoc& d) { return d.Extension<ChamberLineDocState>().MeasurementAllowed != 0; }

std::string ChamberNameLine(const std::string& chamberName) { return "Chamber Name : " + chamberName; }

std::string ChamberValueLine(bool remote, bool pressureWord, bool valveWord, float pressure, int valve) {
    if (!remote) return {};
    // The plant reports in Pa whatever unit the program shows.
    if (pressureWord && valveWord) return plat::cformat("Current ChamberPress:%10.2ePa Valve:%d", double(pressure), valve);
    if (pressureWord) return plat::cformat("Current ChamberPress:%10.2ePa", double(pressure));
    if (valveWord) return plat::cformat("Current ChamberValve:%d", valve);
    return {};
}

}  // namespace view

void CVarnixMVXView::DrawChamberStatus() {
    const CVarnixMVXApp& app = theApp();
    if (!doc_ || !(app.PlcFlag || app.CCLinkFlg) || app.GraphOnlyLayout) return;
    CVarnixMVXDoc& d = *doc_;
    ClientScope dc(*this);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    const plat::ui::Font previous = dc->SelectFont(SmallFont);
    if (d.MeasurementMode == view::kDegasMode) GraphLeft = ClientRect.right - 200;
    const int x = GraphLeft;
    // The texts of the window's font can be wider than the fixed strips, and
    // a character left over from an earlier, longer text would read as a
    // valve state or a pressure that is not there: each strip is cleared at
    // least as far as the text drawn there last.
    dc->FillSolidRect(x, 20, std::max(200, ChamberNameWidth), 15, BackColor);
    const std::string name = view::ChamberNameLine(d.ChamberName);
    dc->TextOut(x, 17, name);
    ChamberNameWidth = dc->GetTextExtent(name).cx;
    dc->FillSolidRect(x, 35, std::max(220, ChamberValueWidth), 15, BackColor);
    ChamberValueWidth = 0;
    if (d.RemoteModeFlag) {
        const view::ChamberPlantSource* plant = view::InstalledChamberPlantSource();
        const int n = d.SensorNumber;
        const bool pressureWord = plant && plant->PressureWordConfigured(n);
        const bool valveWord = plant && plant->ValveWordConfigured(n);
        if (view::MeasurementAllowed(d)) dc->SetBkColor(view::kAllowedBack);
        const std::string line = view::ChamberValueLine(true, pressureWord, valveWord,
                                                        pressureWord ? plant->ChamberPressure(n) : 0.0f,
                                                        valveWord ? plant->ValveState(n) : 0);
        if (!line.empty()) {
            dc->TextOut(x, 35, line);
            ChamberValueWidth = dc->GetTextExtent(line).cx;
        }
    }
    dc->SelectFont(previous);
}
