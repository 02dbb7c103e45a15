/*
 * Both fault windows share one dialog template whose lamp controls start without pictures; the
 * pictures are painted in code and set when a window initializes. A table pairs each fault bit
 * with its lamp control, and both windows walk it to turn the flag word into red or green lamps.
 * The owner therefore has to fill in the flags and the sensor number before the window is created.
 * The modeless window can be refreshed later through UpdateStatus, while the other one reads its
 * fields only once.
 */
#include "sensorwindow/error_report.h"

#include <QPainter>

#include "platform/core/cformat.h"
#include "platform/ui/window_geometry.h"

namespace sensorwindow {

using plat::ui::ControlKind;
using plat::ui::ControlTemplate;

const plat::ui::DialogTemplate& ErrorReportTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = IDD_ES_ERROR;
        d.caption = "Error Report";
        d.cx = 199;
        d.cy = 93;
        d.controls = {
            ControlTemplate(1313, ControlKind::Static, "Filament", 7, 7, 36, 10),
            ControlTemplate(IDC_LAMP_FILAMENT, ControlKind::Static, "", 46, 7, 25, 10, plat::ui::cs::Bitmap),
            ControlTemplate(1314, ControlKind::Static, "SEM", 7, 23, 36, 10),
            ControlTemplate(IDC_LAMP_SEM, ControlKind::Static, "", 46, 23, 25, 10, plat::ui::cs::Bitmap),
            ControlTemplate(1315, ControlKind::Static, "RF", 7, 39, 36, 10),
            ControlTemplate(IDC_LAMP_RF, ControlKind::Static, "", 46, 39, 25, 10, plat::ui::cs::Bitmap),
            ControlTemplate(1316, ControlKind::Static, "T.P.", 7, 55, 36, 10),
            ControlTemplate(IDC_LAMP_TP, ControlKind::Static, "", 46, 55, 25, 10, plat::ui::cs::Bitmap),
            ControlTemplate(1318, ControlKind::Static, "External", 7, 71, 36, 10),
            ControlTemplate(IDC_LAMP_EXTERNAL, ControlKind::Static, "", 46, 71, 25, 10, plat::ui::cs::Bitmap),
            ControlTemplate(-1, ControlKind::Static, "The error occurs in the sensor.\nPlease confirm the status", 82,
                            10, 110, 30),
            ControlTemplate(1, ControlKind::PushButton, "OK", 112, 68, 50, 14),
        };
        return d;
    }();
    return t;
}

QImage ErrorLampImage(bool fault) {
    QImage img(37, 13, QImage::Format_RGB32);
    img.fill(QColor(192, 192, 192));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel rectangle centres the one-pixel pen on whole pixels, so the outline stays
    // sharp under antialiasing.
    p.setPen(QPen(fault ? QColor(128, 0, 0) : QColor(0, 0, 0), 1));
    p.setBrush(fault ? QColor(255, 0, 0) : QColor(0, 200, 0));
    p.drawRoundedRect(QRectF(1.5, 1.5, 33, 9), 4, 4);
    return img;
}

// Returning a reference to the array keeps its size in the type, so the range loops need no count.
// Flags of 20 (16 + 4) turn the Filament and RF lamps red and leave the other three green.
const ErrorLamp (&ErrorLamps())[5] {
    static const ErrorLamp lamps[5] = {{16, IDC_LAMP_FILAMENT}, {8, IDC_LAMP_SEM}, {4, IDC_LAMP_RF},
                                       {2, IDC_LAMP_TP}, {1, IDC_LAMP_EXTERNAL}};
    return lamps;
}

CDlgEsError::CDlgEsError(QWidget* parent) : Dialog(ErrorReportTemplate(), parent) {}

bool CDlgEsError::OnInitDialog() {
    Dialog::OnInitDialog();
    for (const ErrorLamp& l : ErrorLamps())
        SetStaticBitmap(l.control, ErrorLampImage((m_nErrorFlags & l.bit) != 0));
    SetWindowText(plat::cformat("Error Status Sensor%d", m_nSensorNo));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return true;
}

// The window stays until its sensor window destroys it.
void CDlgEsError::OnOK() { m_bAcknowledged = 1; }

CDlgEsErrorModeless::CDlgEsErrorModeless(QWidget* parent) : Dialog(ErrorReportTemplate(), parent) {}

bool CDlgEsErrorModeless::OnInitDialog() {
    Dialog::OnInitDialog();
    UpdateStatus();
    // Qt hides a visible window when its flags change, so setting this after the window is shown
    // would need another show().
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (QWidget* owner = parentWidget()) {
        const QPoint c = owner->mapToGlobal(owner->rect().center());
        // The window sits a quarter of its size right of and below the owner's centre: with the
        // centre at x 1000 and a width of 400, the left edge lands at 900.
        plat::ui::MoveWindowTo(this, c.x() - width() / 2 + width() / 4, c.y() - height() / 2 + height() / 4);
    }
    return true;
}

// Every lamp is set again, not just the faulty ones, so a bit that has cleared turns its lamp back
// to green.
void CDlgEsErrorModeless::UpdateStatus() {
    for (const ErrorLamp& l : ErrorLamps())
        SetStaticBitmap(l.control, ErrorLampImage((m_nErrorFlags & l.bit) != 0));
    SetWindowText(plat::cformat("Error Status Sensor%d", m_nSensorNo));
}

// Hidden, kept for the next pause.
void CDlgEsErrorModeless::OnOK() { hide(); }

}  // namespace sensorwindow
