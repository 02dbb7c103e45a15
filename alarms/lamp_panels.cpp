#include "alarms/lamp_panels.h"

#include <QCloseEvent>
#include <QPainter>

#include "acquisition/alarm_state.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"

namespace alarms {

namespace {

constexpr const char* kCaptionFormat = "Output of Error & Warning  Sensor %d";

std::array<QImage, kLampImages> makeLampImages() {
    std::array<QImage, kLampImages> images;
    for (int i = 0; i < kLampImages; ++i) {
        const LampRgb c = LampColour(LampImage(i));
        QImage img(11, 11, QImage::Format_RGB32);
        img.fill(QColor(c.r, c.g, c.b));
        images[std::size_t(i)] = img;
    }
    return images;
}

// A paging button's face: one or two triangles (7, y1), (2, y2), (12, y2).
QImage arrowImage(std::initializer_list<std::pair<int, int>> triangles) {
    QImage img(15, 20, QImage::Format_RGB32);
    const plat::ui::COLORREF face = plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE);
    const plat::ui::COLORREF text = plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT);
    img.fill(QColor(plat::ui::GetRValue(face), plat::ui::GetGValue(face), plat::ui::GetBValue(face)));
    QPainter p(&img);
    const QColor ink(plat::ui::GetRValue(text), plat::ui::GetGValue(text), plat::ui::GetBValue(text));
    p.setPen(ink);
    p.setBrush(ink);
    for (auto [y1, y2] : triangles) {
        const QPoint pts[3] = {{7, y1}, {2, y2}, {12, y2}};
        p.drawPolygon(pts, 3);
    }
    return img;
}

}  // namespace

const QImage& SharedLampImage(LampImage image) {
    static const std::array<QImage, kLampImages> images = makeLampImages();
    return images[std::size_t(image)];
}

// ------------------------------------------------------------------ lamp

LampLight::LampLight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool LampLight::SetImage(LampImage image) {
    if (image == image_)
        return false;
    image_ = image;
    update();
    return true;
}

void LampLight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), SharedLampImage(image_));
}

// ------------------------------------------------------------------ panel

LampPanel::LampPanel(const plat::ui::DialogTemplate& t, const std::vector<res::LampSlot>& lampSlots,
                     QWidget* sensorWindow, LampPanelHost& host, int sensor, bool scan)
    : plat::ui::Dialog(t, sensorWindow), host_(host), slots_(lampSlots), scan_(scan) {
    m_nSensorNo = sensor;
}

bool LampPanel::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    lamps_.reserve(slots_.size());
    for (const res::LampSlot& s : slots_) {
        auto* lamp = new LampLight(Surface());
        const plat::ui::Rect r = MapDialogRect({s.x, s.y, s.x + s.cx, s.y + s.cy});
        lamp->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        lamp->setObjectName(QString::number(s.id));
        lamp->show();
        lamps_.push_back(lamp);
    }
    images_.assign(slots_.size(), LampImage::Disabled);
    SetWindowText(plat::cformat(kCaptionFormat, m_nSensorNo));
    OnCommand(res::IDC_STOP_ERROR, &LampPanel::OnStopErrorOutput);
    OnCommand(res::IDC_STOP_WARNING, &LampPanel::OnStopWarningOutput);
    SetTimer(kRefreshTimer, kRefreshMs);
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { OnPaint(dc); });
    return true;
}

LampLight* LampPanel::LampById(int id) const {
    for (std::size_t i = 0; i < slots_.size() && i < lamps_.size(); ++i)
        if (slots_[i].id == id)
            return lamps_[i];
    return nullptr;
}

CVarnixMVXDoc* LampPanel::document() const { return host_.Document(m_nSensorNo); }

void LampPanel::Refresh() {
    lastChanges_ = 0;
    CVarnixMVXDoc* doc = document();
    if (!doc)
        return;
    if (ComputeLamps(*doc, images_))
        for (std::size_t i = 0; i < lamps_.size(); ++i)
            lastChanges_ += lamps_[i]->SetImage(images_[i]) ? 1 : 0;
    RefreshTexts(*doc);
}

void LampPanel::OnTimer(plat::ui::UINT id) {
    if (id == kRefreshTimer)
        Refresh();
}

void LampPanel::OnPaint(plat::ui::DC&) {
    if (CVarnixMVXDoc* doc = document())
        SetLabels(*doc);
}

void LampPanel::SetChannelLabels(CVarnixMVXDoc& doc) {
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    for (int k = 1; k <= 20; ++k) {
        const int id = res::IDC_LAMP_LABEL_FIRST + k - 1;
        const std::string text = ChannelLabel(k, r.channelMass[k - 1]);
        if (GetDlgItemText(id) != text)
            SetDlgItemText(id, text);
        plat::ui::SetDlgItemColors(*this, id, host_.ChannelColour(k - 1));
        const bool on = r.channelOn[k - 1] != 0 && !(k == 20 && m_bBackgroundCh20);
        if (IsDlgItemEnabled(id) != on)
            EnableDlgItem(id, on);
    }
}

void LampPanel::OnStopErrorOutput() { stopOutput(1); }
void LampPanel::OnStopWarningOutput() { stopOutput(2); }

void LampPanel::stopOutput(int which) {
    if (!document())
        return;
    host_.StopOutput(m_nSensorNo, which, scan_);
    Refresh();
}

void LampPanel::end() {
    KillTimer(kRefreshTimer);
    DestroyWindow();
}

void LampPanel::OnOK() { end(); }
void LampPanel::OnCancel() { end(); }

void LampPanel::closeEvent(QCloseEvent* e) {
    KillTimer(kRefreshTimer);
    // The close box and the owner's close end the panel as Escape does.
    if (!HasEnded())
        EndDialog(plat::ui::IDCANCEL);
    plat::ui::Dialog::closeEvent(e);
}

// ------------------------------------------------------------- one set

CDlgPresErrDisp::CDlgPresErrDisp(QWidget* sensorWindow, LampPanelHost& host, int sensor, int backgroundCh20)
    : LampPanel(res::LampPanelTemplate(), res::LampPanelSlots(), sensorWindow, host, sensor, false) {
    setObjectName("CDlgPresErrDisp");
    m_bBackgroundCh20 = backgroundCh20;
    Create(sensorWindow, /*deleteOnClose=*/true);
}

void CDlgPresErrDisp::OnPaint(plat::ui::DC& dc) {
    PaintCaptions(dc);
    LampPanel::OnPaint(dc);
    Refresh();
}

void CDlgPresErrDisp::PaintCaptions(plat::ui::DC& dc) {
    CVarnixMVXDoc* doc = document();
    const bool step = doc && host_.StepScheme(*doc);
    plat::ui::Font f;
    f.face = "MS Sans Serif";
    f.height = 12;
    f.weight = plat::ui::FW_NORMAL;
    const plat::ui::Font old = dc.SelectFont(f);
    dc.SetBkMode(plat::ui::TRANSPARENT);
    dc.SetTextColor(plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT));
    for (const LevelCaption& c : LevelCaptions(step)) {
        dc.TextOut(c.x, 16, c.text);
        if (!c.arrow)
            continue;
        for (const auto& l : ArrowLines(c.arrowX, c.up)) {
            dc.MoveTo(l[0], l[1]);
            dc.LineTo(l[2], l[3]);
        }
    }
    dc.SelectFont(old);
}

bool CDlgPresErrDisp::ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) {
    SetLamps lamps;
    if (!SingleSetLamps(doc.AppliedRecipe, acq::Alarms(doc).Sets[acq::SingleSet], host_.StepScheme(doc), lamps))
        return false;
    images.assign(lamps.begin(), lamps.end());
    return true;
}

// ------------------------------------------------------------------ Scan

CDlgPresErrDispScan::CDlgPresErrDispScan(QWidget* sensorWindow, LampPanelHost& host, int sensor)
    : LampPanel(res::ScanLampPanelTemplate(), res::ScanLampPanelSlots(), sensorWindow, host, sensor, true) {
    setObjectName("CDlgPresErrDispScan");
    Create(sensorWindow, /*deleteOnClose=*/true);
}

bool CDlgPresErrDispScan::OnInitDialog() {
    LampPanel::OnInitDialog();
    CVarnixMVXDoc* doc = document();
    m_nFirstMass = ClampFirstMass(doc ? doc->AppliedRecipe.scanFirstMass : 1);
    SetButtonBitmap(res::IDC_SCAN_UP1, arrowImage({{5, 13}}));
    SetButtonBitmap(res::IDC_SCAN_UP50, arrowImage({{0, 8}, {11, 19}}));
    SetButtonBitmap(res::IDC_SCAN_DOWN1, arrowImage({{13, 5}}));
    SetButtonBitmap(res::IDC_SCAN_DOWN50, arrowImage({{8, 0}, {19, 11}}));
    OnCommand(res::IDC_SCAN_UP50, &CDlgPresErrDispScan::OnScrollUp50);
    OnCommand(res::IDC_SCAN_UP1, &CDlgPresErrDispScan::OnScrollUp1);
    OnCommand(res::IDC_SCAN_DOWN1, &CDlgPresErrDispScan::OnScrollDown1);
    OnCommand(res::IDC_SCAN_DOWN50, &CDlgPresErrDispScan::OnScrollDown50);
    return true;
}

void CDlgPresErrDispScan::page(int step) {
    CVarnixMVXDoc* doc = document();
    if (!doc)
        return;
    m_nFirstMass = PageFirstMass(m_nFirstMass, step, doc->AppliedRecipe.scanFirstMass);
    SetLabels(*doc);
}

void CDlgPresErrDispScan::SetLabels(CVarnixMVXDoc& doc) {
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    for (int row = 0; row < kScanRows; ++row) {
        const int id = res::IDC_LAMP_LABEL_FIRST + row;
        const std::string text = ScanMassLabel(m_nFirstMass + row, r.scanFirstMass, r.scanLastMass);
        if (GetDlgItemText(id) != text)
            SetDlgItemText(id, text);
        plat::ui::SetDlgItemColors(*this, id, host_.ChannelColour(0));
    }
}

bool CDlgPresErrDispScan::ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) {
    ScanLamps lamps;
    if (!ScanLampImages(doc.AppliedRecipe, acq::Alarms(doc).Scan, m_nFirstMass, lamps))
        return false;
    images.assign(lamps.begin(), lamps.end());
    return true;
}

// ------------------------------------------------------ five conditions

CDlgPresErrDisp1::CDlgPresErrDisp1(QWidget* sensorWindow, LampPanelHost& host, int sensor, int backgroundCh20)
    : LampPanel(res::FiveConditionLampPanelTemplate(), res::FiveConditionLampPanelSlots(), sensorWindow, host, sensor,
                false) {
    setObjectName("CDlgPresErrDisp1");
    m_bBackgroundCh20 = backgroundCh20;
    Create(sensorWindow, /*deleteOnClose=*/true);
}

bool CDlgPresErrDisp1::OnInitDialog() {
    LampPanel::OnInitDialog();
    OnNotify(res::IDC_RESET_MAX, plat::ui::Notification::Clicked,
             [this](plat::ui::NotifyInfo&) { OnReset(recipes::EndOfStepMax); });
    OnNotify(res::IDC_RESET_MIN, plat::ui::Notification::Clicked,
             [this](plat::ui::NotifyInfo&) { OnReset(recipes::EndOfStepMin); });
    OnNotify(res::IDC_RESET_AVE, plat::ui::Notification::Clicked,
             [this](plat::ui::NotifyInfo&) { OnReset(recipes::EndOfStepAve); });
    return true;
}

bool CDlgPresErrDisp1::ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) {
    FiveLamps lamps;
    FiveValues values = values_;
    if (!FiveConditionLamps(doc.AppliedRecipe, acq::Alarms(doc), doc.EndOfStepReference, lamps, values))
        return false;
    values_ = std::move(values);
    images.assign(lamps.begin(), lamps.end());
    return true;
}

void CDlgPresErrDisp1::RefreshTexts(CVarnixMVXDoc&) {
    for (int s = 0; s < 3; ++s)
        for (int row = 1; row <= kSetRows; ++row) {
            const int id = res::FiveConditionValueId(s, row);
            const std::string& text = values_[std::size_t(s * kSetRows + row - 1)];
            if (GetDlgItemText(id) != text)
                SetDlgItemText(id, text);
        }
}

void CDlgPresErrDisp1::OnReset(int condition) {
    if (plat::ui::MessageBox("The threshold is cleared. OK?", "Confirm",
                             plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION) != plat::ui::IDOK)
        return;
    if (!document())
        return;
    host_.ResetEndOfStep(m_nSensorNo, condition);
    Refresh();
}

}  // namespace alarms
