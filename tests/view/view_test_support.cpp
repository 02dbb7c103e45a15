/*
 * Builds the program state, document and view that the view tests draw with, and captures the
 * drawing as text. SetUp resets the shared application and creates the document; a test then fills
 * it with MakeTrend or MakeScan and calls MakeView, which ends with empty logs. From then on the
 * device contexts made by the view append their calls to its log, which Lines and Has search.
 */
#include "tests/view/view_test_support.h"

#include <cstdlib>
#include <ctime>

#include "app/varnix_app.h"
#include "document/data_file_format.h"
#include "view/drawing_objects.h"

namespace viewtest {
namespace {

class LogDC : public plat::ui::RecordingDC {
public:
    // Image and log are borrowed, so both must outlive the context; in use they are members of the
    // view that makes it.
    LogDC(QImage* image, std::vector<std::string>* log, std::string prefix)
        : RecordingDC(image), log_(log), prefix_(std::move(prefix)) {}

protected:
    void record(const std::string& line) override { log_->push_back(prefix_ + line); }

private:
    std::vector<std::string>* log_;
    std::string prefix_;
};

}  // namespace

std::unique_ptr<plat::ui::DC> TestView::MakeClientDC() {
    return std::make_unique<LogDC>(&Canvas(), &log, "C ");
}

std::unique_ptr<plat::ui::DC> TestView::MakeGraphDC() {
    if (GraphBitmap.isNull()) return nullptr;
    // With recordGraph off the bitmap is still painted, but nothing reaches the log.
    if (!recordGraph) return std::make_unique<plat::ui::DC>(&GraphBitmap);
    return std::make_unique<LogDC>(&GraphBitmap, &log, "G ");
}

void PrepareProgram() {
    using plat::ui::RGB;
    // A changed TZ takes effect for local time only after tzset, and time labels must not depend
    // on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    CVarnixMVXApp& app = theApp();
    app.PlcFlag = app.CCLinkFlg = 0;
    app.ViewRefreshRequest = 0;
    for (int k = 0; k < 20; ++k) {
        app.TrendChannelColor[k] = DefaultChannelColor(k + 1);
        app.TrendChannelBold[k] = 0;
    }
    app.TotalPresColor = RGB(0, 0, 0);
    app.Analog1Color = RGB(128, 0, 0);
    app.Analog2Color = RGB(0, 128, 0);
    app.GridColor = RGB(128, 128, 128);
    app.MarkColor = RGB(255, 0, 255);
    app.BarColor = RGB(0, 0, 255);
    app.CursorColor = RGB(255, 0, 0);
    app.BackgroundColor = RGB(255, 255, 255);
    app.FillTimeAxisLabels();
    // Pads each number to six characters on the right. The two real names must follow the loop,
    // which would overwrite them.
    for (int m = 0; m < kGasNames; ++m) std::snprintf(app.GasNames[m], kGasNameBytes, "%-6d", m);
    std::snprintf(app.GasNames[28], kGasNameBytes, "N2");
    std::snprintf(app.GasNames[18], kGasNameBytes, "H2O");
    // Comes last, when the colours above are already in place.
    view::BuildDrawingObjects(app, true);
}

void ViewFixture::SetUp() {
    PrepareProgram();
    doc = std::make_unique<CVarnixMVXDoc>();
    doc->DrawEnabledFlag = 1;
    doc->SensorNumber = 3;
    doc->RecipeNumber = 5;
    doc->RecipeName = "TEST";
}

// The view was given plain pointers to the document and links, so it goes while both still exist.
void ViewFixture::TearDown() { view.reset(); }

void ViewFixture::MakeView(int cx, int cy) {
    view = std::make_unique<TestView>(doc.get(), &links);
    view->resize(cx, cy);
    view->OnInitialUpdate();
    view->resize(cx, cy);
    view->OnSize(cx, cy);
    view->ClientRect = {0, 0, cx, cy};
    // Calls made during set-up are dropped, so a test sees only its own.
    view->log.clear();
    links.calls.clear();
}

void ViewFixture::MakeTrend(const std::vector<int>& masses) {
    doc->MeasurementMode = 2;
    auto r = doc->Recipe();
    r.setU8(doc::rcp::Mode, 2);
    r.setU8(doc::rcp::TrendYAxisUnit, 1);
    // All 20 slots are written, so a second call also switches off channels left from the first.
    // Pass at most 20 masses: TrendValueCount takes the full size of the list.
    for (int k = 0; k < 20; ++k) {
        const bool on = k < int(masses.size());
        r.setI32(doc::rcp::ChannelOn + 4 * k, on ? 1 : 0);
        r.setI16(doc::rcp::ChannelMass + 2 * k, std::int16_t(on ? masses[k] : 0));
        doc->ChannelDisplayValue[k] = on ? 1 : 0;
    }
    doc->TrendValueCount = int(masses.size());
    doc->TrendRequestPeriodMs = 1000;
    SetRange(1, 0, 1, -4, 1, -12, true);
}

void ViewFixture::AddTrendRecord(double elapsed, const std::vector<float>& values, std::int64_t stamp) {
    const int i = doc->RecordCount;
    // A failed ASSERT returns from here, before RecordCount grows, so the count covers only
    // records that were filled.
    ASSERT_TRUE(doc->AllocateRecord(i, int(values.size())));
    CMVXData* rec = doc->Record(i);
    for (std::size_t k = 0; k < values.size(); ++k) rec->Values()[k] = values[k];
    rec->ElapsedSeconds = elapsed;
    // A stamp of 0 means derive it from the elapsed time, cut to whole seconds: 2.9 gives
    // 1700000002.
    rec->TimeStamp = stamp ? stamp : 1700000000 + std::int64_t(elapsed);
    doc->RecordCount = i + 1;
}

void ViewFixture::MakeScan(int first, int last) {
    doc->MeasurementMode = 1;
    auto r = doc->Recipe();
    r.setU8(doc::rcp::Mode, 1);
    r.setU8(doc::rcp::YAxisUnit, 1);
    r.setI16(doc::rcp::ScanFirstMass, std::int16_t(first));
    r.setI16(doc::rcp::ScanLastMass, std::int16_t(last));
    doc->ScanGraphXStart = first;
    doc->ScanGraphXEnd = last;
    doc->ScanPointCount = last - first + 1;
    SetRange(1, 0, 1, -4, 1, -12, true);
}

std::vector<std::string> ViewFixture::Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : view->log)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

bool ViewFixture::Has(const std::string& line) const {
    for (const std::string& l : view->log)
        if (l == line) return true;
    return false;
}

// Each quantity owns four consecutive entries, one per axis, and an end is mantissa times ten to
// the exponent. Quantity 1, axis 0 is entry 4. The Log flag is kept per axis only, so changing it
// affects that axis for every quantity.
void ViewFixture::SetRange(int q, int axis, int M, int E, int m, int e, bool log) {
    const int i = 4 * q + axis;
    doc->YRanges.Top1[i] = M;
    doc->YRanges.Top2[i] = E;
    doc->YRanges.Bottom1[i] = m;
    doc->YRanges.Bottom2[i] = e;
    doc->YRanges.Log[axis] = log ? 1 : 0;
}

}  // namespace viewtest
