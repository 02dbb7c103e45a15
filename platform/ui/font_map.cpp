/*
 * Turns Windows face names and sizes into Qt fonts measured in pixels, and finds the average
 * character cell that dialog units are scaled by. MakeFont converts points to pixels and hands
 * over to MakePixelFont, which picks the family through MapFontFace. DialogBaseUnits measures a
 * font once and then answers from a small static cache shared by its callers.
 */
#include "platform/ui/font_map.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <cmath>
#include <vector>

namespace plat::ui {

std::string MapFontFace(const std::string& face) {
    // Only this trimmed, lower-case copy is compared, so " Arial " still matches; an empty or
    // blank face takes the first branch.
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
    // The sign is dropped and 0 becomes 1, because Qt rejects pixel sizes that are not positive.
    font.setPixelSize(std::max(1, std::abs(pixelHeight)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

QFont MakeFont(const std::string& face, int points, bool bold) {
    // GDI: lfHeight = -MulDiv(points, 96, 72), i.e. the em height in pixels.
    const int px = int(std::lround(points * 96.0 / 72.0));
    // 8 points give 10.67, so 11 pixels; 9 points give exactly 12.
    return MakePixelFont(face, px, bold);
}

namespace {

Size measureBaseUnits(const QFont& font) {
    static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QFontMetrics fm(font);
    // The sample has 52 letters, so width / 26 is twice the average and adding 1 before halving
    // rounds it: 340 gives 13, then 7.
    const int width = fm.horizontalAdvance(sample);
    // Average width rounded as the dialog manager does: (w / 26 + 1) / 2.
    const int cx = (width / 26 + 1) / 2;
    return {std::max(1, cx), std::max(1, fm.height())};
}

}  // namespace

Size DialogBaseUnits(const QFont& font) {
    // Every dialog built asks again for the same few fonts, and measuring
    // shapes the whole sample: the answers are kept per font for as long as
    // the application's fonts stay as they are.
    struct Known {
        QString key;
        Size units;
    };
    static std::vector<Known> known;
    static QPointer<QGuiApplication> watched;
    if (!qGuiApp)
        return measureBaseUnits(font);
    // A new application object starts with an empty cache and gets its own connection.
    if (watched != qGuiApp) {
        known.clear();
        watched = qGuiApp;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { known.clear(); });
    }
    const QString key = font.key();
    for (const Known& k : known)
        if (k.key == key)
            return k.units;
    const Size units = measureBaseUnits(font);
    // At 16 fonts the oldest entry makes room.
    if (known.size() >= 16)
        known.erase(known.begin());
    known.push_back({key, units});
    return units;
}

bool IsFontFamilyInstalled(const std::string& family) {
    const QString f = QString::fromStdString(family);
    for (const QString& fam : QFontDatabase::families())
        if (fam.compare(f, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace plat::ui
