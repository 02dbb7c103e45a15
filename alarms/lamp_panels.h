#pragma once
// The partial-pressure lamp panels of a sensor window: the one-set panel
// (CDlgPresErrDisp), the Scan panel (CDlgPresErrDispScan) and the
// five-condition panel (CDlgPresErrDisp1). Each follows its sensor's
// document every 300 ms; its "Stop Output" buttons clear the error or warning
// output, and the five-condition panel's "Reset" buttons clear one
// end-of-step condition.
//
// A lamp shows one of five images shared by all lamps. A few lamp fields
// per panel paint them: a tick compares the new images with the shown ones
// without touching a widget, and only the changed lamps are asked to
// repaint (each its own rectangle, or when many the rectangle around them
// in their block), so the window system paints a tick's changes in one
// pass. A tick takes the document by sensor number and does nothing
// without one. Close, Enter and Escape destroy a panel; it deletes itself.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "alarms/lamp_model.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"
#include "resources/lamp_panel_resources.h"

class CVarnixMVXDoc;

namespace plat::ui {
class DC;
}

namespace alarms {

// What the panels reach of the program.
class LampPanelHost {
public:
    virtual ~LampPanelHost() = default;
    // The sensor's document; null when its window or document went.
    virtual CVarnixMVXDoc* Document(int sensor) = 0;
    virtual bool StepScheme(const CVarnixMVXDoc& doc) = 0;
    // Trend channel colour k (0..19) as the application keeps it (BGR).
    virtual plat::ui::COLORREF ChannelColour(int channel) = 0;
    // Stop Output: which 1 errors, 2 warnings.
    virtual void StopOutput(int sensor, int which, bool scan) = 0;
    // The reset of one end-of-step condition (recipes::AlarmCondition).
    virtual void ResetEndOfStep(int sensor, int condition) = 0;
};

// The 11 x 11 image of a lamp, shared by every lamp.
const QImage& SharedLampImage(LampImage image);

// One lamp: its place in the field and the image it shows.
class LampLight {
public:
    LampImage Image() const { return image_; }

private:
    friend class LampField;
    QRect rect_;
    LampImage image_ = LampImage::Disabled;
};

// A block of a panel's lamps (neighbouring columns), painted by one widget
// that lies under the panel's other controls and lets the panel's face show
// between the lamps.
class LampField final : public QWidget {
public:
    // `rects` in the parent's client pixels, in lamp order.
    LampField(QWidget* parent, const std::vector<QRect>& rects);
    int Count() const { return int(lamps_.size()); }
    const LampLight& Lamp(int i) const { return lamps_[std::size_t(i)]; }
    // True when lamp i's image changed; its repaint waits for
    // RepaintChanged().
    bool SetImage(int i, LampImage image);
    // Asks once for the repaint of the lamps changed since the last call:
    // their own rectangles while they are few, else the one rectangle
    // around them (a region of hundreds of rectangles costs more to build
    // and to clip against than the lamps cost to paint).
    void RepaintChanged();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<LampLight> lamps_;
    std::vector<int> changed_;
    // The five images at the lamps' size, when every lamp has one size.
    std::array<QImage, kLampImages> sized_;
};

// What the three panels share: the lamps, the refresh tick, Stop Output
// and the life cycle. All open panels follow their documents on one shared
// 300 ms tick, so they wake the program once per period together rather
// than once each.
class LampPanel : public plat::ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 300;
    ~LampPanel() override;

    int m_nSensorNo = 0;
    int m_bBackgroundCh20 = 0;

    int LampCount() const { return int(where_.size()); }
    // The lamp of a control id (null when none).
    const LampLight* LampById(int id) const;
    // Lamps whose image the last refresh changed.
    int LastChanges() const { return lastChanges_; }
    // One refresh as the tick runs it.
    void Refresh();
    void OnStopErrorOutput();
    void OnStopWarningOutput();
    void OnOK() override;
    void OnCancel() override;

protected:
    LampPanel(const plat::ui::DialogTemplate& t, const std::vector<res::LampSlot>& slots, QWidget* sensorWindow,
              LampPanelHost& host, int sensor, bool scan);
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent* e) override;
    // The panel's own lamp images; false: leave the lamps as they are.
    virtual bool ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) = 0;
    // Texts set on each refresh (the five-condition values).
    virtual void RefreshTexts(CVarnixMVXDoc& doc) { (void)doc; }
    // The row labels, on each paint.
    virtual void SetLabels(CVarnixMVXDoc& doc) = 0;
    void SetChannelLabels(CVarnixMVXDoc& doc);
    // Each paint sets the row labels (and the one-set panel draws more).
    virtual void OnPaint(plat::ui::DC& dc);
    CVarnixMVXDoc* document() const;
    LampPanelHost& host_;

private:
    void stopOutput(int which);
    void end();
    void stopFollowing();
    const std::vector<res::LampSlot>& slots_;
    std::vector<LampField*> fields_;
    // Each lamp's field and index there, in slot order.
    std::vector<std::pair<LampField*, int>> where_;
    std::vector<LampImage> images_;
    int lastChanges_ = 0;
    bool scan_;
};

class CDlgPresErrDisp final : public LampPanel {
    Q_OBJECT
public:
    CDlgPresErrDisp(QWidget* sensorWindow, LampPanelHost& host, int sensor, int backgroundCh20);
    // The level captions and arrows over the lamp columns.
    void PaintCaptions(plat::ui::DC& dc);

protected:
    void OnPaint(plat::ui::DC& dc) override;
    bool ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) override;
    void SetLabels(CVarnixMVXDoc& doc) override { SetChannelLabels(doc); }
};

class CDlgPresErrDispScan final : public LampPanel {
    Q_OBJECT
public:
    CDlgPresErrDispScan(QWidget* sensorWindow, LampPanelHost& host, int sensor);
    int m_nFirstMass = 1;
    void OnScrollUp50() { page(-50); }
    void OnScrollUp1() { page(-1); }
    void OnScrollDown1() { page(1); }
    void OnScrollDown50() { page(50); }

protected:
    bool OnInitDialog() override;
    bool ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) override;
    void SetLabels(CVarnixMVXDoc& doc) override;

private:
    void page(int step);
};

class CDlgPresErrDisp1 final : public LampPanel {
    Q_OBJECT
public:
    CDlgPresErrDisp1(QWidget* sensorWindow, LampPanelHost& host, int sensor, int backgroundCh20);
    // Condition recipes::EndOfStepMax..EndOfStepAve, after the question.
    void OnReset(int condition);

protected:
    bool OnInitDialog() override;
    bool ComputeLamps(CVarnixMVXDoc& doc, std::vector<LampImage>& images) override;
    void RefreshTexts(CVarnixMVXDoc& doc) override;
    void SetLabels(CVarnixMVXDoc& doc) override { SetChannelLabels(doc); }

private:
    FiveValues values_;
    FiveValueSources valueSources_ = EmptyFiveValueSources();
    // The texts the value controls show (the template's are empty).
    FiveValues shownValues_;
};

}  // namespace alarms
