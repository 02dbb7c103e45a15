/*
 * Works out where the lines of the analyser protection message go, then shows them in a window
 * sized to fit. The layout touches no widget: it takes font measures and a text-measuring function
 * and returns positions. The dialog runs it once while initialising, keeps the result, and paints
 * from it without placing anything anew.
 */
#include "alarms/protect_message.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <bit>

#include "platform/core/cformat.h"
#include "platform/ui/window_geometry.h"
#include "resources/alarm_window_resources.h"

namespace alarms {

namespace {
constexpr char kReferenceLine[] = "The deterioration of the ion source and the detector";
}

// With h 16, refWidth 300 and two rows set in the mask, the client is 450 x 240: heading at 16,
// gases at 48 and 64, closing lines at 96, 112 and 128, OK at 160.
ProtectMessageLayout LayOutProtectMessage(const ProtectMessageContent& c, int refWidth, int h,
                                          const std::function<int(const std::string&)>& textWidth, int okWidth) {
    ProtectMessageLayout l;
    const std::uint32_t rows = c.mask & ((1u << kProtectionRows) - 1);
    const int n = std::popcount(rows);
    l.width = refWidth * 3 / 2;
    l.height = h * (n + 13);
    auto centred = [&](const std::string& s) { return (l.width - textWidth(s)) / 2; };
    const std::string heading = "The detection of specification gas";
    l.lines.push_back({heading, centred(heading), h});
    std::vector<std::string> gases;
    for (int k = 0; k < kProtectionRows; ++k) {
        if (!(rows & (1u << k)))
            continue;
        const int mass = c.masses[std::size_t(k)];
        // A mass outside the gas table has no name.
        const std::string name = mass >= 0 && mass <= 400 && c.gasName ? c.gasName(mass) : std::string();
        gases.push_back(plat::cformat("m/z=%02d(%s)", mass, name.c_str()));
    }
    int y = 3 * h;
    // The gas lines share the first one's left edge, so they line up as a column even when their
    // names differ in width.
    const int gasX = gases.empty() ? 0 : centred(gases.front());
    for (const std::string& g : gases) {
        l.lines.push_back({g, gasX, y});
        y += h;
    }
    const std::array<std::string, 3> closing =
        c.reason != 0 ? std::array<std::string, 3>{"The measurement integal value(A*sec) reaches higher limit.",
                                                    "Measurement was interrupted for the analyser protection.", ""}
                      : std::array<std::string, 3>{"The current Ion value reaches higher limit.", kReferenceLine,
                                                    "may advance when you continue measuring it."};
    // Two line heights below the last gas line.
    const int firstClosing = (gases.empty() ? 3 * h : y - h) + 2 * h;
    // The three closing lines start where the second is centred; for a nonzero reason the third is
    // empty but still has its place, so OK keeps its distance.
    const int closingX = centred(closing[1]);
    for (int i = 0; i < 3; ++i)
        l.lines.push_back({closing[std::size_t(i)], closingX, firstClosing + i * h});
    l.okX = (l.width - okWidth) / 2;
    l.okY = firstClosing + 4 * h;
    return l;
}

CDlgAnaPipeProtectMsg::CDlgAnaPipeProtectMsg(QWidget* sensorWindow, ProtectMessageContent content)
    : plat::ui::Dialog(res::ProtectMessageTemplate(), sensorWindow), content_(std::move(content)) {
    setObjectName("CDlgAnaPipeProtectMsg");
    Create(sensorWindow, /*deleteOnClose=*/true);
}

// Measuring and painting both take their font here; a different font in either would put the text
// off its computed centre.
QFont CDlgAnaPipeProtectMsg::messageFont() const {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(13);
    return f;
}

bool CDlgAnaPipeProtectMsg::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Sensor%d", content_.sensor));
    const QFontMetrics fm(messageFont());
    QWidget* ok = GetDlgItem(1);
    layout_ = LayOutProtectMessage(
        content_, fm.horizontalAdvance(kReferenceLine), fm.height(),
        [&fm](const std::string& s) { return fm.horizontalAdvance(QString::fromStdString(s)); },
        ok ? ok->width() : 0);
    // The size is set before centring, which places the window by it.
    setFixedSize(layout_.width, layout_.height);
    if (ok)
        ok->move(layout_.okX, layout_.okY);
    plat::ui::CenterWindow(this, parentWidget());
    return true;
}

void CDlgAnaPipeProtectMsg::paintEvent(QPaintEvent* e) {
    plat::ui::Dialog::paintEvent(e);
    QPainter p(this);
    p.setFont(messageFont());
    const QFontMetrics fm(p.font());
    // drawText wants the baseline, while the layout holds line tops, hence the ascent.
    for (const PaintedLine& l : layout_.lines)
        p.drawText(l.x, l.y + fm.ascent(), QString::fromStdString(l.text));
}

void CDlgAnaPipeProtectMsg::closeEvent(QCloseEvent* e) {
    if (!HasEnded())
        EndDialog(plat::ui::IDCANCEL);
    plat::ui::Dialog::closeEvent(e);
}

}  // namespace alarms
