/*
 * Shows a plant picture with sensor markers on it and lets the operator place them, open sensor
 * windows and follow states. The helpers in eqpmap work without the dialog: they read and write
 * the settings, derive a state, and draw and encode a marker. The dialog polls its sources on a
 * timer, and a changed state passes through makeMarker and setListState to the next paint. Marker
 * positions are kept in picture pixels, while the layout supplies the visible area and the scroll
 * offsets that turn them into window coordinates. Arrays of positions are indexed 1 to 32, arrays
 * of states and markers 0 to 31.
 */
#include "mainframe/eqp_map.h"
#include "platform/core/settings_write.h"

#include <QFileInfo>
#include <QImageReader>
#include <QResizeEvent>
#include <QShowEvent>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/core/cformat.h"
#include "platform/core/ini_file.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/ui/control_host.h"
#include "platform/ui/dc.h"
#include "platform/ui/window_hooks.h"
#include "resources/address_dialog_resources.h"

namespace eqpmap {

Settings LoadSettings(const std::string& iniPath) {
    Settings s;
    const plat::IniDocument ini = plat::IniDocument::load(iniPath);
    s.fileName = ini.getString("EQPMAP", "FILENAME", s.fileName);
    if (s.fileName.size() > 259)
        s.fileName.resize(259);
    for (int n = 1; n <= kSensors; ++n) {
        const std::string sec = "SENSOR" + std::to_string(n);
        // Only the value 1 means active; a missing key or any other number reads as 0.
        s.active[std::size_t(n)] = ini.getInt(sec, "ACTIVE", 0) == 1 ? 1 : 0;
        s.x[std::size_t(n)] = ini.getInt(sec, "X", 0);
        s.y[std::size_t(n)] = ini.getInt(sec, "Y", 0);
    }
    return s;
}

bool SaveSettings(const std::string& iniPath, const Settings& s) {
    // The existing file is loaded first so that its other sections and keys survive the rewrite.
    plat::IniDocument ini = plat::IniDocument::load(iniPath);
    ini.setString("EQPMAP", "FILENAME", s.fileName);
    for (int n = 1; n <= kSensors; ++n) {
        const std::string sec = "SENSOR" + std::to_string(n);
        ini.setString(sec, "ACTIVE", s.active[std::size_t(n)] == 1 ? "1" : "0");
        ini.setString(sec, "X", std::to_string(s.x[std::size_t(n)]));
        ini.setString(sec, "Y", std::to_string(s.y[std::size_t(n)]));
    }
    // Written as the main window closes, outside any command.
    return plat::SaveSettingsFile(ini, iniPath, plat::WriteAt::Background);
}

// The checks run in order of priority: a positive status value is an error whatever else holds,
// and measuring counts only with a document. For example, no status bits, a document and measuring
// give 2 even when not connected, while measuring without a document gives 1 or 0 by the
// connection alone.
int SensorState(int statusBits, bool hasDocument, bool measuring, bool connected) {
    if (statusBits > 0)
        return 3;
    if (!hasDocument)
        return connected ? 1 : 0;
    return measuring ? 2 : connected ? 1 : 0;
}

// The same number is used in two byte orders. As a drawing colour its low byte is red, but in the
// marker file's colour table the low byte is blue. Since the markers on screen are decoded from
// the file's bytes, state 2 (0x0000FF) appears blue and state 3 (0xFF0000) red.
std::uint32_t StateColour(int state) {
    switch (state) {
    case 1: return 0x00FF00;
    case 2: return 0x0000FF;
    case 3: return 0xFF0000;
    default: return 0x595757;
    }
}

const char* StateText(int state) {
    switch (state) {
    case 1: return "Connecting";
    case 2: return "Measuring";
    case 3: return "Error";
    default: return "";
    }
}

QImage RenderMarker(int sensor, int state, const std::string& chamberName) {
    using namespace plat::ui;
    QImage img = MakeOffscreen(kMarkerSize, kMarkerSize, 0);
    {
        // The inner block ends the DC's life before the image is returned.
        DC dc(&img);
        const COLORREF c = StateColour(state);
        dc.FillSolidRect(0, 0, 63, 63, RGB(0, 0, 0));
        dc.SelectPen({PS_SOLID, 1, c});
        dc.SelectBrush({RGB(255, 255, 255)});
        dc.Rectangle(0, 0, 63, 63);
        dc.SelectBrush({c});
        dc.Polygon({{2, 12}, {8, 12}, {8, 10}, {12, 10}, {12, 12}, {20, 12}, {20, 3}, {59, 3}, {59, 29},
                    {20, 29}, {20, 20}, {12, 20}, {12, 22}, {8, 22}, {8, 20}, {2, 20}, {2, 12}});
        Font f;
        f.face = "MS UI Gothic";
        f.height = 16;
        dc.SelectFont(f);
        dc.SetTextColor(c);
        dc.SetBkColor(RGB(255, 255, 255));
        dc.SetBkMode(OPAQUE);
        const std::string label = plat::cformat("RGA %02d", sensor);
        // Centres the text in the 64 pixels: a name 40 wide starts at 12. A name 80 wide starts at
        // -8 and loses both ends.
        dc.TextOut((64 - dc.GetTextExtent(chamberName).cx) / 2, 30, chamberName);
        dc.TextOut((64 - dc.GetTextExtent(label).cx) / 2, 44, label);
    }
    return img;
}

namespace {
// Writes the low byte first, as bitmap files need: 4158 is 0x103E and is stored as 3E 10.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
// Each byte is made unsigned before it is widened; where char is signed, a byte such as 0xFF would
// otherwise set all the higher bits too.
std::uint32_t get32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
}  // namespace

// Builds a bitmap in memory: 14 bytes of file header, 40 of info header and two 4-byte colours put
// the pixels at offset 62. The 64 rows of 8 bytes end at 574, and the rest of the buffer stays
// zero.
std::string MarkerFileBytes(const QImage& marker, std::uint32_t colour) {
    std::string b(kMarkerFileBytes, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, kMarkerFileBytes);
    put32(b, 10, 62);
    put32(b, 14, 40);
    put32(b, 18, 64);
    put32(b, 22, 64);
    put16(b, 26, 1);
    put16(b, 28, 1);
    put32(b, 34, 4096);
    // Entry 0 is the colour of clear bits and entry 1 that of set bits, so a set bit means white.
    put32(b, 54, colour);
    put32(b, 58, 0x00FFFFFF);
    const QImage img = marker.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < 64; ++row) {
        const int y = 63 - row;  // bottom-up
        for (int x = 0; x < 64; ++x) {
            // Pixels beyond the edge of a smaller image take the state colour, and the bounds are
            // tested before pixel() is called.
            const bool white = y < img.height() && x < img.width() && (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
            // The leftmost pixel is the highest bit. In row 0, x = 10 falls in byte 63 with mask
            // 0x80 >> 2 = 0x20.
            if (white)
                b[std::size_t(62 + row * 8 + x / 8)] |= char(0x80 >> (x % 8));
        }
    }
    return b;
}

// Relies on the fixed offsets that MarkerFileBytes writes and does not read the size or depth from
// the header. Data that is too short or lacks the BM mark gives a null image, which Paint skips.
QImage MarkerFromFileBytes(const std::string& b) {
    if (b.size() < 62 + 512 || b[0] != 'B' || b[1] != 'M')
        return {};
    // The colour table is read the way a bitmap is: blue, green, red.
    auto rgb = [](std::uint32_t e) { return qRgb(int((e >> 16) & 0xFF), int((e >> 8) & 0xFF), int(e & 0xFF)); };
    const QRgb c0 = rgb(get32(b, 54)), c1 = rgb(get32(b, 58));
    QImage img(64, 64, QImage::Format_RGB32);
    for (int row = 0; row < 64; ++row)
        for (int x = 0; x < 64; ++x) {
            const bool one = std::uint8_t(b[std::size_t(62 + row * 8 + x / 8)]) & (0x80 >> (x % 8));
            img.setPixel(x, 63 - row, one ? c1 : c0);
        }
    return img;
}

// Line requests move by 1 and page requests by 5, stopping at the ends: with a range of 100, a
// page right from 98 gives 100 and a page left from 3 gives 0. The thumb position is returned as
// given, and an unlisted code changes nothing.
int ScrollPosition(int code, int pos, int range, int thumb) {
    using namespace plat::ui;
    switch (code) {
    case SB_LINELEFT: return pos > 0 ? pos - 1 : pos;
    case SB_LINERIGHT: return pos < range ? pos + 1 : pos;
    case SB_PAGELEFT: return pos > 0 ? std::max(0, pos - 5) : pos;
    case SB_PAGERIGHT: return pos < range ? std::min(range, pos + 5) : pos;
    case SB_THUMBPOSITION: return thumb;
    default: return pos;
    }
}

}  // namespace eqpmap

// ---------------------------------------------------------------------------------------------

namespace {
constexpr int kEditCheck = 2452, kSensorCombo = 2453, kHint = 2454, kList = 2455, kArea = 2456;
constexpr int kHBar = 1072, kVBar = 1074;
constexpr plat::ui::UINT kStateTimer = 1;

// Size and date of a file, to see that it changed.
std::string stampOf(const std::string& path) {
    const QFileInfo fi(QString::fromStdString(path));
    // A missing file has an empty stamp, so a picture that appears or disappears also counts as a
    // change.
    if (!fi.exists())
        return {};
    return std::to_string(fi.size()) + "/" + std::to_string(fi.lastModified().toMSecsSinceEpoch());
}
}  // namespace

CEqpMapDlg::CEqpMapDlg(const std::string& programFolder, Sources sources, QWidget* parent)
    : plat::ui::Dialog(res::EqpMapTemplate(), parent), folder_(programFolder), src_(std::move(sources)) {
    // An existing file is found whatever the case of its name, and the destructor writes back to
    // that same path instead of creating a second file.
    iniPath_ = plat::findFileNoCase(folder_, "EQPMAP.INI").value_or(plat::joinPath(folder_, "EQPMAP.INI"));
    for (int id : {kHBar, kVBar})
        OnNotify(id, plat::ui::Notification::Scroll,
                 [this, id](plat::ui::NotifyInfo& n) { OnScroll(id, n.scrollCode, n.pos); });
    OnNotify(kEditCheck, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { ApplyLock(); });
    OnNotify(kSensorCombo, plat::ui::Notification::SelChange,
             [this](plat::ui::NotifyInfo&) { m_nSelSensor = GetCurSel(kSensorCombo) + 1; });
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { Paint(dc); });
    plat::ui::SetMouseHandler(this, plat::ui::MouseMessage::LButtonUp,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnLButtonUp(p); });
    plat::ui::SetMouseHandler(this, plat::ui::MouseMessage::RButtonUp,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnRButtonUp(p); });
}

CEqpMapDlg::~CEqpMapDlg() {
    // The positions go back to the settings file only now, with the main window.
    eqpmap::Settings s;
    s.fileName = m_strMapFile;
    for (int n = 1; n <= eqpmap::kSensors; ++n) {
        s.active[std::size_t(n)] = m_bActive[std::size_t(n)];
        s.x[std::size_t(n)] = m_nPosX[std::size_t(n)];
        s.y[std::size_t(n)] = m_nPosY[std::size_t(n)];
    }
    // The members are filled from the file in OnInitDialog. If the dialog was never built they are
    // still empty, and saving them would erase the stored positions.
    if (ControlsBuilt())
        eqpmap::SaveSettings(iniPath_, s);
}

bool CEqpMapDlg::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    const eqpmap::Settings s = eqpmap::LoadSettings(iniPath_);
    m_strMapFile = s.fileName;
    for (int n = 1; n <= eqpmap::kSensors; ++n) {
        m_bActive[std::size_t(n)] = s.active[std::size_t(n)];
        m_nPosX[std::size_t(n)] = s.x[std::size_t(n)];
        m_nPosY[std::size_t(n)] = s.y[std::size_t(n)];
    }
    ResetContent(kList);
    // Each sensor gets exactly three list lines: name, state and a blank. setListState computes
    // its line from this pattern, so the two must change together.
    for (int n = 1; n <= eqpmap::kSensors; ++n) {
        // A source that was not supplied counts as zero or false.
        const int st = eqpmap::SensorState(src_.statusBits ? src_.statusBits(n) : 0,
                                           src_.hasDocument && src_.hasDocument(n), src_.measuring && src_.measuring(n),
                                           src_.connected && src_.connected(n));
        // The state has to be stored before makeMarker, which reads it from here.
        m_nState[std::size_t(n - 1)] = st;
        makeMarker(n);
        AddString(kList, plat::cformat("RGA%02d    ", n) + (src_.chamberName ? src_.chamberName(n) : std::string()));
        AddString(kList, eqpmap::StateText(st));
        AddString(kList, "");
    }
    m_bEditMode = 0;
    m_nSelSensor = 1;
    SetCurSel(kSensorCombo, 0);
    ShowDlgItem(kHint, false);
    EnableDlgItem(kSensorCombo, false);
    ApplyLock();
    // States, picture and lock are polled every half second.
    SetTimer(kStateTimer, 500);
    // The picture comes before the layout because the visible area and the scroll ranges depend on
    // its size.
    loadPicture();
    Layout();
    return true;
}

std::string CEqpMapDlg::picturePath() const {
    // A relative name counts from the program folder, as the EQP Map command checks it.
    return !m_strMapFile.empty() && m_strMapFile.front() != '/' ? plat::joinPath(folder_, m_strMapFile) : m_strMapFile;
}

void CEqpMapDlg::loadPicture() {
    // The stamp is taken before the file is read, so a change during loading is noticed at the
    // next tick. It is kept even when loading fails, so a bad picture is not tried again until the
    // file changes.
    pictureStamp_ = stampOf(picturePath());
    picture_ = QImage();
    QImageReader reader(QString::fromStdString(picturePath()));
    const QSize size = reader.size();
    // The size comes from the header; a huge or unreadable picture is treated as missing.
    if (!size.isValid() || std::int64_t(size.width()) * size.height() > eqpmap::kMaxPicturePixels)
        return;
    // The limit is in megabytes: 64 M pixels at 4 bytes each make 256, and one more leaves room
    // for the largest accepted picture.
    reader.setAllocationLimit(int(eqpmap::kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    QImage img;
    if (reader.read(&img))
        picture_ = img.convertToFormat(QImage::Format_RGB32);
}

// The drawing is encoded and decoded again even for the screen, which reduces it to the file's two
// colours and keeps the window and the file alike.
void CEqpMapDlg::makeMarker(int n) {
    const int st = m_nState[std::size_t(n - 1)];
    const std::string name = src_.chamberName ? src_.chamberName(n) : std::string();
    const std::string bytes = eqpmap::MarkerFileBytes(eqpmap::RenderMarker(n, st, name), eqpmap::StateColour(st));
    // Painted from memory; the file is kept for other readers.
    markers_[std::size_t(n - 1)] = eqpmap::MarkerFromFileBytes(bytes);
    m_nMarkerW[std::size_t(n - 1)] = eqpmap::kMarkerSize;
    m_nMarkerH[std::size_t(n - 1)] = eqpmap::kMarkerSize;
    // Not a setting: a marker that cannot be written is only noted.
    const std::string file = plat::joinPath(folder_, plat::cformat("RGA%02d.bmp", n));
    if (!plat::writeFileAtomic(file, bytes))
        std::cerr << "CorvaneRGA: could not write " << file << ": " << std::strerror(errno) << "\n";
}

void CEqpMapDlg::setListState(int n) {
    const int line = 3 * (n - 1) + 1;
    DeleteString(kList, line);
    InsertString(kList, line, eqpmap::StateText(m_nState[std::size_t(n - 1)]));
}

void CEqpMapDlg::UpdateStates() {
    bool changed = false;
    for (int n = 1; n <= eqpmap::kSensors; ++n) {
        const int st = eqpmap::SensorState(src_.statusBits ? src_.statusBits(n) : 0,
                                           src_.hasDocument && src_.hasDocument(n), src_.measuring && src_.measuring(n),
                                           src_.connected && src_.connected(n));
        // Unchanged sensors are skipped, which avoids writing 32 marker files at every tick. The
        // chamber name on a marker is therefore read again only when the state changes.
        if (st == m_nState[std::size_t(n - 1)])
            continue;
        m_nState[std::size_t(n - 1)] = st;
        makeMarker(n);
        setListState(n);
        changed = true;
    }
    if (stampOf(picturePath()) != pictureStamp_) {
        loadPicture();
        Layout();
        changed = true;
    }
    if (changed)
        plat::ui::InvalidateWindow(this);
}

void CEqpMapDlg::OnTimer(plat::ui::UINT id) {
    if (id == kStateTimer)
        UpdateStates();
    // Repeated at each tick so that a lock set elsewhere ends edit mode without any action in this
    // window.
    ApplyLock();
}

void CEqpMapDlg::ApplyLock() {
    const bool locked = src_.settingsLocked && src_.settingsLocked();
    if (locked) {
        // Clearing the box means that unlocking later does not bring edit mode back by itself.
        CheckDlgButton(kEditCheck, 0);
        EnableDlgItem(kEditCheck, false);
        m_bEditMode = 0;
    } else {
        EnableDlgItem(kEditCheck, true);
        m_bEditMode = IsDlgButtonChecked(kEditCheck) ? 1 : 0;
    }
    EnableDlgItem(kSensorCombo, m_bEditMode != 0);
    ShowDlgItem(kHint, m_bEditMode != 0);
}

void CEqpMapDlg::resizeEvent(QResizeEvent* e) {
    plat::ui::Dialog::resizeEvent(e);
    Layout();
}

void CEqpMapDlg::showEvent(QShowEvent* e) {
    plat::ui::Dialog::showEvent(e);
    Layout();
}

void CEqpMapDlg::Layout() {
    // Resize and show events can arrive before the controls exist.
    if (!ControlsBuilt())
        return;
    const plat::ui::Rect lb = GetDlgItemRect(kList);
    MoveDlgItem(kList, {20, 50, 20 + lb.Width(), 50 + lb.Height()});
    area_.left = lb.Width() + 40;
    area_.top = 50;
    // The 60 pixels are the margin left of the list, the gap after it and the vertical bar, 20
    // each. With a window 1000 wide and a list of 200, the area starts at 240 and has 740
    // available; a picture 1000 wide then gets a scroll range of 260.
    const int availW = std::max(0, width() - lb.Width() - 60);
    const int availH = std::max(0, height() - 70);
    const int pw = picture_.width(), ph = picture_.height();
    const int visW = availW < pw ? availW : pw;
    const int visH = availH < ph ? availH : ph;
    hRange_ = availW < pw ? pw - availW : 0;
    vRange_ = availH < ph ? ph - availH : 0;
    ShowDlgItem(kHBar, hRange_ > 0);
    ShowDlgItem(kVBar, vRange_ > 0);
    area_.right = area_.left + visW;
    area_.bottom = area_.top + visH;
    MoveDlgItem(kHBar, {area_.left, area_.bottom, area_.right, area_.bottom + 20});
    MoveDlgItem(kVBar, {area_.right, area_.top, area_.right + 20, area_.bottom});
    MoveDlgItem(kArea, area_);
    SetScrollRange(kHBar, 0, hRange_);
    SetScrollRange(kVBar, 0, vRange_);
    // The offsets are limited again after the ranges change, because a larger window or a smaller
    // picture could leave them pointing past the picture's edge.
    hs_ = std::clamp(GetScrollPos(kHBar), 0, hRange_);
    vs_ = std::clamp(GetScrollPos(kVBar), 0, vRange_);
}

void CEqpMapDlg::OnScroll(int barId, int code, int thumb) {
    // The new position is worked out from the stored offset and written back to the bar, where
    // Layout reads it again.
    if (barId == kHBar) {
        hs_ = eqpmap::ScrollPosition(code, hs_, hRange_, thumb);
        SetScrollPos(kHBar, hs_);
    } else if (barId == kVBar) {
        vs_ = eqpmap::ScrollPosition(code, vs_, vRange_, thumb);
        SetScrollPos(kVBar, vs_);
    }
    plat::ui::InvalidateWindow(this);
}

void CEqpMapDlg::Paint(plat::ui::DC& dc) {
    if (!picture_.isNull() && area_.Width() > 0 && area_.Height() > 0)
        dc.BitBlt(area_.left, area_.top, area_.Width(), area_.Height(), picture_, hs_, vs_);
    // Each marker is copied only where it lies inside the area (no clip region).
    for (int n = 1; n <= eqpmap::kSensors; ++n) {
        const QImage& m = markers_[std::size_t(n - 1)];
        if (!m_bActive[std::size_t(n)] || m.isNull())
            continue;
        const int x = area_.left + m_nPosX[std::size_t(n)] - hs_;
        const int y = area_.top + m_nPosY[std::size_t(n)] - vs_;
        // The visible part is the overlap of marker and area. With the area starting at 240, a
        // marker at 100 and a scroll offset of 130, x is 210; drawing starts at 240 and takes the
        // marker from its column 30 on.
        const int l = std::max(x, area_.left), t = std::max(y, area_.top);
        const int r = std::min(x + m.width(), area_.right), b = std::min(y + m.height(), area_.bottom);
        if (r > l && b > t)
            dc.BitBlt(l, t, r - l, b - t, m, l - x, t - y);
    }
}

namespace {
bool inside(const plat::ui::Rect& r, plat::ui::Point p) {
    // All four edges count as inside.
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
}  // namespace

void CEqpMapDlg::OnLButtonUp(plat::ui::Point p) {
    if (!inside(area_, p))
        return;
    if (m_bEditMode) {
        const std::size_t s = std::size_t(m_nSelSensor);
        // The clicked point becomes the marker's top left corner. Adding the scroll offset makes
        // it a picture position that stays valid when the map is scrolled: offset 130, click at
        // 300 and area from 240 give 190.
        m_nPosX[s] = hs_ + p.x - area_.left;
        m_nPosY[s] = vs_ + p.y - area_.top;
        m_bActive[s] = 1;
        plat::ui::InvalidateWindow(this);
        return;
    }
    // The search does not stop at the first hit; where markers overlap, the window of each one
    // under the point is maximised in sensor order.
    for (int n = 1; n <= eqpmap::kSensors; ++n) {
        const std::size_t i = std::size_t(n);
        if (!m_bActive[i])
            continue;
        // The same conversion as in Paint, so the clickable rectangle follows the drawn marker.
        const plat::ui::Rect r{area_.left + m_nPosX[i] - hs_, area_.top + m_nPosY[i] - vs_,
                               area_.left + m_nPosX[i] - hs_ + m_nMarkerW[i - 1],
                               area_.top + m_nPosY[i] - vs_ + m_nMarkerH[i - 1]};
        if (!inside(r, p))
            continue;
        // Exactly this sensor's window, from the program's own table of them.
        if (QWidget* w = src_.sensorWindow ? src_.sensorWindow(n) : nullptr)
            w->showMaximized();
    }
}

void CEqpMapDlg::OnRButtonUp(plat::ui::Point p) {
    if (!m_bEditMode || !inside(area_, p))
        return;
    // The sensor chosen in the combo box loses its marker, wherever in the area the click falls.
    const std::size_t s = std::size_t(m_nSelSensor);
    m_bActive[s] = 0;
    m_nPosX[s] = 0;
    m_nPosY[s] = 0;
    plat::ui::InvalidateWindow(this);
}
