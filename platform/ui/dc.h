#pragma once
// A device context over QPainter with the drawing rules the programs' pixel
// coordinates assume: text placed from its top-left corner unless aligned
// otherwise, rectangles and lines that leave out their right / bottom /
// end pixel, cosmetic one-pixel pens for width 0 and 1, XOR drawing on
// off-screen images, and the 0.1 mm, y-up mapping (MM_LOMETRIC) of printouts.
//
// Backends: any QImage (views keep one as their off-screen canvas, tests look
// at its pixels), a PDF / printer page (PrintDC), and RecordingDC, which
// writes every call with its logical coordinates for exact-coordinate tests.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

class QPaintDevice;
class QPdfWriter;
class QPrinter;

namespace plat::ui {

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
// Text alignment.
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Mix modes.
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_COPYPEN = 13;
// Mapping modes.
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
// Edges.
inline constexpr UINT EDGE_SUNKEN = 0xA;
inline constexpr UINT EDGE_RAISED = 0x5;
inline constexpr UINT EDGE_ETCHED = 0x6;
// Font weights.
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
// BitBlt raster operations.
inline constexpr UINT SRCCOPY = 0x00CC0020;
inline constexpr UINT SRCINVERT = 0x00660046;
// GetDeviceCaps indexes.
inline constexpr int HORZSIZE = 4;     // mm
inline constexpr int VERTSIZE = 6;     // mm
inline constexpr int HORZRES = 8;      // pixels
inline constexpr int VERTRES = 10;     // pixels
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

struct Pen {
    int style = PS_SOLID;
    int width = 0;          // logical units; 0 = one pixel whatever the mapping
    COLORREF color = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    COLORREF color = 0xFFFFFF;
    bool null = false;      // hollow: shapes are not filled
    static Brush Hollow() { return {0, true}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

struct Font {
    std::string face = "MS Sans Serif";
    int height = -11;       // logical units: < 0 character (em) height, > 0 cell height
    int weight = FW_NORMAL;
    int escapement = 0;     // tenths of a degree, counter-clockwise
    bool italic = false;
    bool underline = false;
    friend bool operator==(const Font&, const Font&) = default;
};

class DC {
public:
    // Draws on `device` (a QImage, a widget during its paint event, a PDF page).
    explicit DC(QPaintDevice* device);
    virtual ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    bool IsValid() const { return painter_ != nullptr || recordOnly_; }
    QPainter* Painter() { return painter_.get(); }

    // --- state ----------------------------------------------------------------
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    Font SelectFont(const Font& font);
    const Pen& CurrentPen() const { return pen_; }
    const Brush& CurrentBrush() const { return brush_; }
    const Font& CurrentFont() const { return font_; }
    COLORREF SetTextColor(COLORREF c);
    COLORREF SetBkColor(COLORREF c);
    int SetBkMode(int mode);
    UINT SetTextAlign(UINT align);
    int SetROP2(int mode);
    int SetMapMode(int mode);
    int GetMapMode() const { return mapMode_; }
    Point SetViewportOrg(int x, int y);   // device pixels
    Point SetWindowOrg(int x, int y);     // logical units
    // Saves / restores pen, brush, font, colours, modes, mapping and clipping.
    int SaveDC();
    bool RestoreDC(int saved = -1);

    // --- drawing ------------------------------------------------------------------
    Point MoveTo(int x, int y);
    Point MoveTo(Point p) { return MoveTo(p.x, p.y); }
    // Line from the current position; the end point is not drawn.
    bool LineTo(int x, int y);
    bool LineTo(Point p) { return LineTo(p.x, p.y); }
    bool Polyline(const Point* pts, int count);
    bool Polyline(const std::vector<Point>& pts) { return Polyline(pts.data(), int(pts.size())); }
    bool Polygon(const Point* pts, int count);
    bool Polygon(const std::vector<Point>& pts) { return Polygon(pts.data(), int(pts.size())); }
    // Outline with the pen, inside with the brush; right and bottom edges excluded.
    bool Rectangle(int l, int t, int r, int b);
    bool Rectangle(const Rect& rc) { return Rectangle(rc.left, rc.top, rc.right, rc.bottom); }
    bool Ellipse(int l, int t, int r, int b);
    bool Ellipse(const Rect& rc) { return Ellipse(rc.left, rc.top, rc.right, rc.bottom); }
    void FillSolidRect(const Rect& rc, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) { FillSolidRect({x, y, x + cx, y + cy}, c); }
    void FillRect(const Rect& rc, const Brush& b);
    void FrameRect(const Rect& rc, COLORREF c);
    void InvertRect(const Rect& rc);
    void Draw3dRect(const Rect& rc, COLORREF topLeft, COLORREF bottomRight);
    bool DrawEdge(const Rect& rc, UINT edge);
    void SetPixel(int x, int y, COLORREF c);
    COLORREF GetPixel(int x, int y) const;

    // --- text -----------------------------------------------------------------------
    bool TextOut(int x, int y, const std::string& text);
    int DrawText(const std::string& text, const Rect& rc, UINT format);
    Size GetTextExtent(const std::string& text) const;
    // Ascent + descent of the selected font, in logical units.
    int GetTextHeight() const;

    // --- clipping and copying ---------------------------------------------------------
    void IntersectClipRect(const Rect& rc);
    void SelectClipRect(const Rect* rc);   // nullptr removes the clip
    // Copies `src` (an off-screen surface) to (x, y); SRCINVERT XORs it.
    bool BitBlt(int x, int y, int cx, int cy, const QImage& src, int sx, int sy, UINT rop = SRCCOPY);
    bool StretchBlt(const Rect& dst, const QImage& src, const Rect& srcRect);

    // --- devices ----------------------------------------------------------------------
    int GetDeviceCaps(int index) const;
    // Logical <-> device coordinates under the current mapping.
    Point LPtoDP(Point p) const;
    Point DPtoLP(Point p) const;

protected:
    // A DC that only records (RecordingDC without a surface).
    struct RecordOnly {};
    explicit DC(RecordOnly);
    void attach(QPaintDevice* device);
    virtual void record(const std::string& line) {}
    // True when record() keeps what it is given (lets long calls skip formatting).
    virtual bool Recording() const { return false; }
    // The device whose capabilities GetDeviceCaps reports before drawing
    // starts (a printout's page before its first StartPage).
    virtual QPaintDevice* CapsDevice() const { return nullptr; }

private:
    struct State;
    QPointF toDev(double x, double y) const;
    QPolygonF devPolygon(const Point* pts, int count) const;
    QRectF toDevRect(int l, int t, int r, int b) const;  // normalised, device pixels
    double devScale() const;
    QPen qpen() const;
    QBrush qbrush() const;
    QFont qfont() const;
    QFont makeQFont(double scale) const;
    void applyRop();
    void drawTextAt(double x, double y, const QString& text);

    std::unique_ptr<QPainter> painter_;
    QPaintDevice* device_ = nullptr;
    bool recordOnly_ = false;
    Pen pen_;
    Brush brush_;
    Font font_;
    COLORREF textColor_ = 0;
    COLORREF bkColor_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;
    UINT textAlign_ = TA_LEFT | TA_TOP;
    int rop_ = R2_COPYPEN;
    int mapMode_ = MM_TEXT;
    Point viewportOrg_;
    Point windowOrg_;
    Point pos_;
    std::vector<std::unique_ptr<State>> saved_;
};

// Records every call as a text line with logical coordinates, e.g.
// "LineTo 10,20" or "TextOut 5,7 \"Mass\"". With a surface it also draws.
class RecordingDC : public DC {
public:
    RecordingDC();                          // record only
    explicit RecordingDC(QPaintDevice* device);
    const std::vector<std::string>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

protected:
    void record(const std::string& line) override { calls_.push_back(line); }
    bool Recording() const override { return true; }

private:
    std::vector<std::string> calls_;
};

// A printout into a PDF file (or a printer) in the logical units of the
// print renderers: 0.1 mm per unit, y upwards from the page's top-left
// corner (so the page runs from y = 0 down to y = -height).
class PrintDC : public DC {
public:
    // A4 portrait PDF at `dpi`.
    explicit PrintDC(const std::string& pdfPath, int dpi = 300, bool landscape = false);
    // A PDF on paper of any size (portrait width x height in millimetres).
    PrintDC(const std::string& pdfPath, double paperWidthMm, double paperHeightMm, bool landscape, int dpi = 300);
    explicit PrintDC(QPrinter* printer);
    ~PrintDC() override;

    bool StartDoc(const std::string& title);
    bool StartPage();
    bool EndPage();
    bool EndDoc();
    bool AbortDoc();
    int PageCount() const { return pages_; }
    // Page size in 0.1 mm.
    Size PageSizeLometric() const;

protected:
    QPaintDevice* CapsDevice() const override;

private:
    std::unique_ptr<QPdfWriter> pdf_;
    QPrinter* printer_ = nullptr;
    bool started_ = false;
    bool pageOpen_ = false;
    int pages_ = 0;
};

// An off-screen surface of `cx` x `cy` pixels filled white (what
// CreateCompatibleBitmap + SelectObject gives).
QImage MakeOffscreen(int cx, int cy, COLORREF fill = 0xFFFFFF);
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

}  // namespace plat::ui
