/*
 * Shows the alarm state of a sensor as rows of coloured lamps that follow the document while a
 * panel is open. One shared PanelTick calls Refresh on the open panels; Refresh looks the document
 * up through the host, has the derived class fill images_ in ComputeLamps, passes them to the
 * LampField widgets, repaints what changed and then updates the texts. OnInitDialog must have
 * built the fields and where_ before a panel joins the tick, and a panel leaves the tick before it
 * is destroyed. Labels take another path: they are set when the panel paints or pages.
 */
#include "alarms/lamp_panels.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <algorithm>
#include <QPainter>

#include "acquisition/alarm_state.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/dc.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"

namespace alarms {

namespace {

constexpr const char* kCaptionFormat = "Output of Error & Warning  Sensor %d";

std::array<QImage, kLampImages> makeLampImages() {
    std::array<QImage, kLampImages> images;
    // The array follows the enum's numbers, because SharedLampImage indexes it by LampImage.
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
    // y1 is the tip and y2 the base, so {5, 13} points up and {13, 5} points down.
    for (auto [y1, y2] : triangles) {
        const QPoint pts[3] = {{7, y1}, {2, y2}, {12, y2}};
        p.drawPolygon(pts, 3);
    }
    return img;
}

}  // namespace

const QImage& SharedLampImage(LampImage image) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<QImage, kLampImages> images = makeLampImages();
    return images[std::size_t(image)];
}

// ------------------------------------------------------------------ lamps

namespace {

// The lamps in blocks of neighbouring columns (a gap no wider than a lamp
// between them), each block as lamp indices. Nothing but lamps lies within a
// block's rectangle.
std::vector<std::vector<int>> lampBlocks(const std::vector<QRect>& rects) {
    std::vector<std::pair<int, int>> columns;   // left, right
    for (const QRect& r : rects)
        columns.emplace_back(r.left(), r.right());
    std::sort(columns.begin(), columns.end());
    std::vector<int> blockLeft;   // the first column's left of each block
    int right = 0;
    for (auto [l, r] : columns) {
        // A new block starts where the gap exceeds a lamp's width. Columns 0..10, 20..30 and
        // 60..70 are 11 wide: 20 - 10 = 10 stays in the block, 60 - 30 = 30 opens one at 60. Equal
        // columns of different rows give a negative gap and stay together.
        if (blockLeft.empty() || l - right > r - l + 1)
            blockLeft.push_back(l);
        right = std::max(right, r);
    }
    std::vector<std::vector<int>> blocks(blockLeft.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Finds the first block that starts right of the lamp; the one before it holds the lamp.
        // The leftmost column opened the first block, so the result is past begin() and the
        // subtraction cannot wrap.
        const auto it = std::upper_bound(blockLeft.begin(), blockLeft.end(), rects[i].left());
        blocks[std::size_t(it - blockLeft.begin()) - 1].push_back(int(i));
    }
    return blocks;
}

}  // namespace

LampField::LampField(QWidget* parent, const std::vector<QRect>& rects) : QWidget(parent) {
    // The panel's own controls lie over the field, and clicks between the
    // lamps belong to the panel.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QRect bounds;
    for (const QRect& r : rects)
        bounds |= r;
    setGeometry(bounds);
    // The rectangles come in the panel's coordinates, but paintEvent draws in the field's own, so
    // each is moved by the field's top left corner.
    lamps_.resize(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i)
        lamps_[i].rect_ = rects[i].translated(-bounds.topLeft());
    // With mixed sizes sized_ stays null and paintEvent scales on each draw instead. An empty list
    // passes all_of without touching front(), hence the separate empty test below.
    const bool oneSize = std::all_of(rects.begin(), rects.end(),
                                     [&](const QRect& r) { return r.size() == rects.front().size(); });
    // The lamps of a field have one size: the images are scaled once, not
    // on each paint.
    if (!rects.empty() && oneSize)
        for (int i = 0; i < kLampImages; ++i)
            sized_[std::size_t(i)] = SharedLampImage(LampImage(i)).scaled(rects.front().size());
}

// Records a change without drawing it, so that one RepaintChanged can serve a whole batch; i is
// the lamp's place in this field, not its slot in the panel, and is not range-checked.
bool LampField::SetImage(int i, LampImage image) {
    LampLight& lamp = lamps_[std::size_t(i)];
    if (lamp.image_ == image)
        return false;
    lamp.image_ = image;
    changed_.push_back(i);
    return true;
}

void LampField::RepaintChanged() {
    constexpr std::size_t kFewLamps = 16;
    // Up to 16 changed lamps are invalidated one by one, which spares the lamps between them;
    // beyond that a single enclosing rectangle avoids a region of many small pieces.
    if (changed_.size() <= kFewLamps) {
        for (int i : changed_)
            update(lamps_[std::size_t(i)].rect_);
    } else {
        QRect around;
        for (int i : changed_)
            around |= lamps_[std::size_t(i)].rect_;
        update(around);
    }
    // Without this the next call would repaint these lamps again and the list would keep growing.
    changed_.clear();
}

void LampField::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // The region, not its bounding rectangle, is tested, so two distant changed lamps do not cause
    // those between them to be drawn.
    const QRegion& area = e->region();
    for (const LampLight& lamp : lamps_) {
        if (!area.intersects(lamp.rect_))
            continue;
        const QImage& sized = sized_[std::size_t(lamp.image_)];
        if (!sized.isNull())
            p.drawImage(lamp.rect_.topLeft(), sized);
        else
            p.drawImage(lamp.rect_, SharedLampImage(lamp.image_));
    }
}

// ------------------------------------------------------------------ tick

namespace {

// The one refresh tick of every open panel. It exists while a panel is open
// and takes its time from the window timers (a test clock drives it too).
class PanelTick final : public plat::ui::MessageTarget {
public:
    static void add(LampPanel* panel) {
        // The first panel creates the tick, and the tick's constructor starts the timer.
        if (!tick_)
            tick_ = new PanelTick();
        tick_->panels_.push_back(panel);
    }
    static void remove(LampPanel* panel) {
        if (!tick_)
            return;
        // Calling this again for a panel already removed does no harm, which matters because end,
        // closeEvent and the destructor may each do so for one panel. Entries whose panel is gone
        // are dropped as well.
        std::erase_if(tick_->panels_, [panel](const QPointer<LampPanel>& p) { return p.isNull() || p == panel; });
        if (tick_->panels_.empty()) {
            delete tick_;
            tick_ = nullptr;
        }
    }

protected:
    void OnTimer(plat::ui::UINT) override {
        // A refresh may end a panel, and the last one ends the tick: work on
        // a copy and re-check each panel.
        const std::vector<QPointer<LampPanel>> panels = panels_;
        // A Refresh that removes the last panel deletes this object in mid-loop, so from here on
        // the loop must use the local copy and no members.
        for (const QPointer<LampPanel>& p : panels)
            if (p)
                p->Refresh();
    }

private:
    PanelTick() { SetTimer(1, LampPanel::kRefreshMs); }
    ~PanelTick() override { KillTimer(1); }
    static inline PanelTick* tick_ = nullptr;
    std::vector<QPointer<LampPanel>> panels_;
};

}  // namespace

// ------------------------------------------------------------------ panel

LampPanel::LampPanel(const plat::ui::DialogTemplate& t, const std::vector<res::LampSlot>& lampSlots,
                     QWidget* sensorWindow, LampPanelHost& host, int sensor, bool scan)
    : plat::ui::Dialog(t, sensorWindow), host_(host), slots_(lampSlots), scan_(scan) {
    m_nSensorNo = sensor;
}

bool LampPanel::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    std::vector<QRect> rects;
    rects.reserve(slots_.size());
    for (const res::LampSlot& s : slots_) {
        const plat::ui::Rect r = MapDialogRect({s.x, s.y, s.x + s.cx, s.y + s.cy});
        rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Images are kept in slot order while the lamps are grouped by block, so where_ translates a
    // slot index into its field and the place within that field.
    where_.assign(rects.size(), {nullptr, 0});
    for (const std::vector<int>& block : lampBlocks(rects)) {
        std::vector<QRect> blockRects;
        for (int i : block)
            blockRects.push_back(rects[std::size_t(i)]);
        auto* field = new LampField(Surface(), blockRects);
        field->setObjectName(QStringLiteral("lampField"));
        // Puts the field beneath the panel's other controls, which would otherwise be covered by
        // it.
        field->lower();
        field->show();
        fields_.push_back(field);
        for (std::size_t k = 0; k < block.size(); ++k)
            where_[std::size_t(block[k])] = {field, int(k)};
    }
    images_.assign(slots_.size(), LampImage::Disabled);
    SetWindowText(plat::cformat(kCaptionFormat, m_nSensorNo));
    OnCommand(res::IDC_STOP_ERROR, &LampPanel::OnStopErrorOutput);
    OnCommand(res::IDC_STOP_WARNING, &LampPanel::OnStopWarningOutput);
    // Joins the tick after the fields and where_ are complete, since Refresh walks both.
    PanelTick::add(this);
    // The lambda calls OnPaint virtually, so a derived panel's own painting runs.
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { OnPaint(dc); });
    return true;
}

const LampLight* LampPanel::LampById(int id) const {
    // The test against where_.size() makes this return null before OnInitDialog has placed the
    // lamps. The pointer leads into a field and is good as long as that field.
    for (std::size_t i = 0; i < slots_.size() && i < where_.size(); ++i)
        if (slots_[i].id == id)
            return &where_[i].first->Lamp(where_[i].second);
    return nullptr;
}

CVarnixMVXDoc* LampPanel::document() const { return host_.Document(m_nSensorNo); }

void LampPanel::Refresh() {
    // Cleared before the document test, so a refresh without a document reports no changes and
    // leaves the last picture standing.
    lastChanges_ = 0;
    CVarnixMVXDoc* doc = document();
    if (!doc)
        return;
    // False means that the alarms are off: the lamps keep their images, yet RefreshTexts still
    // runs.
    if (ComputeLamps(*doc, images_)) {
        for (std::size_t i = 0; i < where_.size() && i < images_.size(); ++i)
            lastChanges_ += where_[i].first->SetImage(where_[i].second, images_[i]) ? 1 : 0;
        if (lastChanges_ > 0)
            for (LampField* field : fields_)
                field->RepaintChanged();
    }
    RefreshTexts(*doc);
}

// Covers a panel destroyed without passing through end or closeEvent, for example along with its
// parent; otherwise the tick would run on with an empty pointer in its list.
LampPanel::~LampPanel() { stopFollowing(); }

void LampPanel::stopFollowing() { PanelTick::remove(this); }

void LampPanel::OnPaint(plat::ui::DC&) {
    if (CVarnixMVXDoc* doc = document())
        SetLabels(*doc);
}

void LampPanel::SetChannelLabels(CVarnixMVXDoc& doc) {
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    for (int k = 1; k <= 20; ++k) {
        // Label ids, channelMass and the channel colours count from 0, the channel number from 1:
        // Ch20 uses the first id plus 19.
        const int id = res::IDC_LAMP_LABEL_FIRST + k - 1;
        const std::string text = ChannelLabel(k, r.channelMass[k - 1]);
        // Writes the text just when it differs, because this runs from OnPaint and a needless
        // write could bring on another paint.
        if (GetDlgItemText(id) != text)
            SetDlgItemText(id, text);
        plat::ui::SetDlgItemColors(*this, id, host_.ChannelColour(k - 1));
        // The background setting disables the label of channel 20 even when the channel is on; its
        // lamps still follow RowInUse alone.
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
    // The numbers passed on are 1 for the error output and 2 for the warning output; scan_ tells
    // the host which kind of panel asks.
    host_.StopOutput(m_nSensorNo, which, scan_);
    // Shows the result at once instead of at the next tick.
    Refresh();
}

void LampPanel::end() {
    // Must come before DestroyWindow, after which the members may no longer be used: the panels
    // are created with deleteOnClose.
    stopFollowing();
    DestroyWindow();
}

void LampPanel::OnOK() { end(); }
void LampPanel::OnCancel() { end(); }

void LampPanel::closeEvent(QCloseEvent* e) {
    // From here the tick leaves the panel alone, even if its deletion comes later.
    stopFollowing();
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
    // Called from this constructor and not from LampPanel's, because virtual calls made while the
    // base is being constructed would not reach this class's overrides. The background flag is set
    // first so that it is ready for any label update during creation.
    Create(sensorWindow, /*deleteOnClose=*/true);
}

void CDlgPresErrDisp::OnPaint(plat::ui::DC& dc) {
    PaintCaptions(dc);
    LampPanel::OnPaint(dc);
    // Brings the lamps up to date with the paint instead of waiting for a tick. An unchanged lamp
    // asks for no repaint, so painting does not keep triggering itself.
    Refresh();
}

void CDlgPresErrDisp::PaintCaptions(plat::ui::DC& dc) {
    CVarnixMVXDoc* doc = document();
    // Without a document the normal captions are drawn. The scheme is asked for again at each
    // paint and in ComputeLamps, so captions and lamps follow the same rule.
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
    // Gives the caller's DC its own font back before f goes out of scope.
    dc.SelectFont(old);
}

bool CDlgPresErrDisp::ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) {
    SetLamps lamps;
    // Works in a local array, so images stays untouched when the alarms are off.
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
    // A recipe starting at mass 0 opens at 1, one starting at 280 opens at 251, and without a
    // document the panel opens at 1.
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
    // The labels move here; the lamps take up the new m_nFirstMass at the next Refresh.
    SetLabels(*doc);
}

void CDlgPresErrDispScan::SetLabels(CVarnixMVXDoc& doc) {
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    for (int row = 0; row < kScanRows; ++row) {
        const int id = res::IDC_LAMP_LABEL_FIRST + row;
        // Rows outside the sweep show dashes but keep their place, so label and lamps of a row
        // stand for the same mass, m_nFirstMass + row.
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
    // Each button hands over its own condition number, which OnReset passes to the host unchanged.
    OnNotify(res::IDC_RESET_MAX, plat::ui::Notification::Clicked,
             [this](plat::ui::NotifyInfo&) { OnReset(recipes::EndOfStepMax); });
    OnNotify(res::IDC_RESET_MIN, plat::ui::Notification::Clicked,
             [this](plat::ui::NotifyInfo&) { OnReset(recipes::EndOfStepMin); });
    OnNotify(res::IDC_RESET_AVE, plat::ui::Notification::Clicked,
             [this](plat::ui::NotifyInfo&) { OnReset(recipes::EndOfStepAve); });
    return true;
}

bool CDlgPresErrDisp1::ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) {
    // values_ and valueSources_ live on between ticks and belong together: clearing the texts
    // alone would leave them empty until a reference changes.
    FiveLamps lamps;
    // Nothing is written while the alarms are off.
    if (!FiveConditionLamps(doc.AppliedRecipe, acq::Alarms(doc), doc.EndOfStepReference, lamps, values_,
                            &valueSources_))
        return false;
    images.assign(lamps.begin(), lamps.end());
    return true;
}

void CDlgPresErrDisp1::RefreshTexts(CVarnixMVXDoc&) {
    for (int s = 0; s < 3; ++s)
        for (int row = 1; row <= kSetRows; ++row) {
            // Set 2, row 22 gives 2 * 22 + 22 - 1 = 65, the last of the 66 values.
            const std::size_t v = std::size_t(s * kSetRows + row - 1);
            // Compared with what the control shows, not read back from it.
            if (shownValues_[v] == values_[v])
                continue;
            // The copy must be updated with the control; text written to the control elsewhere
            // would go unnoticed here.
            shownValues_[v] = values_[v];
            SetDlgItemText(res::FiveConditionValueId(s, row), values_[v]);
        }
}

void CDlgPresErrDisp1::OnReset(int condition) {
    if (plat::ui::MessageBox("The threshold is cleared. OK?", "Confirm",
                             plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION) != plat::ui::IDOK)
        return;
    // Looked up after the answer, because the document may go away while the message box waits.
    if (!document())
        return;
    host_.ResetEndOfStep(m_nSensorNo, condition);
    Refresh();
}

}  // namespace alarms
