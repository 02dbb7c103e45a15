#pragma once
// The "EQP MAP" window (template 381): a plant picture with one marker per
// placed sensor in the sensor's state colour, and the list of all 32 sensors
// with their chamber names and states. A left click on a marker maximises
// that sensor's window; in edit mode clicks place and remove markers.
//
// The window is made once, then only hidden and shown; it lives until the
// main window goes, and only then writes the marker positions back to
// EQPMAP.INI.
#include <QDateTime>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/ui_types.h"

namespace plat::ui {
class DC;
}

namespace eqpmap {

inline constexpr int kSensors = 32;
inline constexpr int kMarkerSize = 64;
inline constexpr int kMarkerFileBytes = 4158;
// Pictures above this many pixels count as missing (the header is checked
// before anything is decoded).
inline constexpr std::int64_t kMaxPicturePixels = 64LL * 1024 * 1024;

struct Settings {
    std::string fileName = "C:\\KESTO\\OstrelMVX\\EQPMAP.bmp";
    std::array<int, kSensors + 1> active{};  // index 1..32
    std::array<int, kSensors + 1> x{};
    std::array<int, kSensors + 1> y{};
};
Settings LoadSettings(const std::string& iniPath);
// Writes FILENAME and ACTIVE, X, Y of all 32 sensors in one atomic replace.
bool SaveSettings(const std::string& iniPath, const Settings& s);

// 0 idle, 1 connecting, 2 measuring, 3 error.
int SensorState(int statusBits, bool hasDocument, bool measuring, bool connected);
std::uint32_t StateColour(int state);  // COLORREF 0x00BBGGRR
const char* StateText(int state);
// The 64 x 64 marker of a sensor as drawn (before the reduction to two colours).
QImage RenderMarker(int sensor, int state, const std::string& chamberName);
// The marker file: one bit per pixel, white 1, everything else the state colour.
std::string MarkerFileBytes(const QImage& marker, std::uint32_t stateColour);
// The marker as painted: the two colours of the file.
QImage MarkerFromFileBytes(const std::string& bytes);
// A scroll bar's new position for a request code.
int ScrollPosition(int code, int pos, int range, int thumb);

}  // namespace eqpmap

class CEqpMapDlg : public plat::ui::Dialog {
    Q_OBJECT
public:
    struct Sources {
        // Status-event bits the alarm log holds for a sensor (0: none).
        std::function<int(int sensor)> statusBits;
        std::function<bool(int sensor)> hasDocument;
        std::function<bool(int sensor)> measuring;
        std::function<bool(int sensor)> connected;
        std::function<std::string(int sensor)> chamberName;
        std::function<bool()> settingsLocked;
        // The window of a sensor (null when it has none), maximised on a click.
        std::function<QWidget*(int sensor)> sensorWindow;
    };

    CEqpMapDlg(const std::string& programFolder, Sources sources, QWidget* parent = nullptr);
    ~CEqpMapDlg() override;

    std::string m_strMapFile;
    int m_bEditMode = 0;
    int m_nSelSensor = 1;
    std::array<int, 33> m_bActive{};
    std::array<int, 33> m_nPosX{}, m_nPosY{};
    std::array<int, 32> m_nState{};
    std::array<int, 32> m_nMarkerW{}, m_nMarkerH{};

    // The map area in client pixels and the scroll positions.
    plat::ui::Rect MapArea() const { return area_; }
    int ScrollX() const { return hs_; }
    int ScrollY() const { return vs_; }
    const QImage& Picture() const { return picture_; }
    const QImage& Marker(int sensor) const { return markers_[std::size_t(sensor - 1)]; }
    std::string IniPath() const { return iniPath_; }

    void OnTimer(plat::ui::UINT id) override;
    void UpdateStates();
    void ApplyLock();
    void Layout();
    void OnScroll(int barId, int code, int thumb);
    void OnLButtonUp(plat::ui::Point client);
    void OnRButtonUp(plat::ui::Point client);
    void Paint(plat::ui::DC& dc);
    void OnOK() override { hide(); }
    void OnCancel() override { hide(); }

protected:
    bool OnInitDialog() override;
    // The map follows the window: laid out again on every resize and show,
    // before the next paint.
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void loadPicture();
    std::string picturePath() const;
    void makeMarker(int sensor);
    void setListState(int sensor);
    std::string folder_, iniPath_;
    Sources src_;
    QImage picture_;
    std::string pictureStamp_;
    std::array<QImage, 32> markers_;
    plat::ui::Rect area_{};
    int hs_ = 0, vs_ = 0, hRange_ = 0, vRange_ = 0;
};
