#include "platform/ui/font_map.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QString>
#include <cmath>

namespace plat::ui {

std::string MapFontFace(const std::string& face) {
    const QString f = QString::fromStdString(face).trimmed().toLower();
    if (f == "ms sans serif" || f == "ms shell dlg" || f == "ms shell dlg 2" ||
        f == "microsoft sans serif" || f == "system" || f.isEmpty())
        return "DejaVu Sans Condensed";
    if (f == "ms ui gothic" || f == "ms gothic" || f == "ms pgothic" || f == "ms mincho")
        return "WenQuanYi Micro Hei";
    if (f == "terminal" || f == "courier" || f == "courier new" || f == "fixedsys" || f == "lucida console" ||
        f == "luchida console")
        return "DejaVu Sans Mono";
    if (f == "arial" || f == "tahoma" || f == "verdana" || f == "segoe ui")
        return "DejaVu Sans";
    if (f == "times new roman")
        return "DejaVu Serif";
    return face;
}

QFont MakePixelFont(const std::string& face, int pixelHeight, bool bold) {
    QFont font(QString::fromStdString(MapFontFace(face)));
    font.setPixelSize(std::max(1, std::abs(pixelHeight)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

QFont MakeFont(const std::string& face, int points, bool bold) {
    // GDI: lfHeight = -MulDiv(points, 96, 72), i.e. the em height in pixels.
    const int px = int(std::lround(points * 96.0 / 72.0));
    return MakePixelFont(face, px, bold);
}

Size DialogBaseUnits(const QFont& font) {
    static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(sample);
    // Average width rounded as the dialog manager does: (w / 26 + 1) / 2.
    const int cx = (width / 26 + 1) / 2;
    return {std::max(1, cx), std::max(1, fm.height())};
}

bool IsFontFamilyInstalled(const std::string& family) {
    const QString f = QString::fromStdString(family);
    for (const QString& fam : QFontDatabase::families())
        if (fam.compare(f, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace plat::ui
