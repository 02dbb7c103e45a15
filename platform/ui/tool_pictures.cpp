#include "platform/ui/tool_pictures.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QToolBar>
#include <algorithm>
#include <map>

// Q_INIT_RESOURCE names a global function: it must be called outside a namespace.
static void initToolPictureResources() { Q_INIT_RESOURCE(tool_pictures); }

namespace plat::ui {
namespace {

// Command id -> (icon-theme name, own drawing).
const std::map<int, ToolPicture>& pictures() {
    static const std::map<int, ToolPicture> table = {
        // File
        {57601, {"document-open", "open"}},
        {57603, {"document-save", "save"}},
        {57607, {"document-print", "print"}},
        {57609, {"document-print-preview", "preview"}},
        {57664, {"help-about", "about"}},
        // Sensor connection: the connect buttons draw their numbers.
        {32954, {nullptr, "channel"}},
        {32960, {nullptr, "graph"}},
        // Display setting
        {32790, {nullptr, "log"}},
        {32789, {nullptr, "linear"}},
        {32786, {nullptr, "display"}},
        {32829, {nullptr, "numeric"}},
        {32850, {nullptr, "two-graphs"}},
        {32842, {nullptr, "comment"}},
        {32828, {"go-first", "first"}},
        {32820, {"go-previous", "previous"}},
        {32821, {"go-next", "next"}},
        {32827, {"go-last", "last"}},
        {32825, {"zoom-in", "zoom-in"}},
        {32826, {"zoom-out", "zoom-out"}},
        {32838, {nullptr, "fit"}},
        {32848, {nullptr, "new-graph"}},
        // Recipe setting: the six measurement modes, then the recipe window
        {32795, {nullptr, "mode-scan"}},
        {32796, {nullptr, "mode-trend"}},
        {32797, {nullptr, "mode-analog"}},
        {32823, {nullptr, "mode-calibration"}},
        {32824, {nullptr, "mode-degas"}},
        {32862, {nullptr, "mode-he"}},
        {32812, {nullptr, "recipe"}},
        // Tools
        {32863, {nullptr, "background"}},
        {32864, {nullptr, "integrate"}},
        // Mode
        {32873, {nullptr, "local"}},
        {32874, {nullptr, "remote"}},
        // Inspection
        {32964, {nullptr, "init"}},
        {32965, {nullptr, "gc12"}},
        {32975, {nullptr, "gc1"}},
        {32968, {nullptr, "degas"}},
        {32969, {nullptr, "leak"}},
        {32970, {nullptr, "tp"}},
        {32971, {nullptr, "sensitivity"}},
        {32972, {nullptr, "linearity"}},
        {32973, {nullptr, "inspect"}},
        {32967, {nullptr, "base"}},
        {32982, {nullptr, "local-check"}},
        {32979, {nullptr, "zb"}},
        {32981, {nullptr, "parameter"}},
        {32987, {nullptr, "mass"}},
        {32985, {nullptr, "resolution"}},
        {32974, {nullptr, "resolution-window"}},
        {32966, {nullptr, "rf"}},
        // Recipe selection window
        {32835, {"document-new", "recipe-new"}},
        {32776, {nullptr, "recipe-edit"}},
        {32779, {"edit-copy", "recipe-copy"}},
        {32780, {"edit-paste", "recipe-paste"}},
        {32777, {"edit-delete", "recipe-delete"}},
    };
    return table;
}

// The sizes the own pictures are drawn at: the bars' 16 pixels, and twice
// that for high-density screens and larger bars.
constexpr int kSizes[] = {16, 24, 32};

QIcon drawnIcon(const QByteArray& svg, const QColor& ink) {
    QByteArray coloured = svg;
    coloured.replace("currentColor", ink.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(coloured);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : kSizes) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, size, size));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// A short label drawn as the picture, fitted to the square.
QIcon labelIcon(const QString& label, const QColor& ink) {
    QIcon icon;
    for (int size : kSizes) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(size * 3 / 4);
        const QRect box(0, 0, size, size);
        while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(label) > size - 2)
            f.setPixelSize(f.pixelSize() - 1);
        p.setFont(f);
        p.setPen(QPen(ink, 1));
        p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), size / 8.0, size / 8.0);
        p.drawText(box, Qt::AlignCenter, label);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The own drawings are loaded once; only their colouring depends on the bar.
QByteArray drawingSource(const char* name) {
    static const bool loaded = (initToolPictureResources(), true);
    (void)loaded;
    static std::map<std::string, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile f(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name)));
        it = cache.emplace(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()).first;
    }
    return it->second;
}

void applyPictures(QToolBar* bar) {
    const QPalette pal = bar->palette();
    for (QAction* a : bar->actions()) {
        const QVariant id = a->property("commandId");
        if (!id.isValid())
            continue;
        QString label = a->property("shortText").toString();
        if (label.isEmpty()) {
            label = a->text();
            a->setProperty("shortText", label);
        }
        // The short text stays the tool tip where the command has no other.
        if (a->toolTip().isEmpty() || a->toolTip() == QString(label).remove('&'))
            a->setToolTip(QString(label).remove('&'));
        a->setIcon(ToolIcon(id.toInt(), QString(label).remove('&'), pal));
    }
}

// Redraws a bar's pictures when its palette changes (light/dark switch).
class PaletteWatch : public QObject {
public:
    explicit PaletteWatch(QToolBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == bar_ && e->type() == QEvent::PaletteChange)
            applyPictures(bar_);
        return false;
    }

private:
    QToolBar* bar_;
};

}  // namespace

const ToolPicture* FindToolPicture(int commandId) {
    const auto& t = pictures();
    const auto it = t.find(commandId);
    return it == t.end() ? nullptr : &it->second;
}

QIcon ToolIcon(int commandId, const QString& label, const QPalette& palette) {
    const QColor ink = palette.color(QPalette::Active, QPalette::ButtonText);
    if (const ToolPicture* p = FindToolPicture(commandId)) {
        if (p->themeName) {
            const QIcon themed = QIcon::fromTheme(QLatin1String(p->themeName));
            if (!themed.isNull() && !themed.availableSizes().isEmpty())
                return themed;
        }
        if (QIcon drawn = drawnIcon(drawingSource(p->drawing), ink); !drawn.isNull())
            return drawn;
    }
    return label.isEmpty() ? QIcon() : labelIcon(label, ink);
}

// Outside a desktop session Qt picks no icon theme (or the bare "hicolor",
// which has no action icons), and without a platform theme it searches no
// folder at all: the system's icon folders are then searched, and the theme
// the setup installs is used. A theme the desktop chose stays; folders a
// platform theme named stay as they are.
void chooseIconTheme() {
    static const bool chosen = [] {
        QStringList paths = QIcon::themeSearchPaths();
        const bool onlyResources =
            std::all_of(paths.begin(), paths.end(), [](const QString& p) { return p.startsWith(':'); });
        if (onlyResources) {
            for (const QString& d :
                 QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
                if (!paths.contains(d))
                    paths.append(d);
            QIcon::setThemeSearchPaths(paths);
        }
        const QString theme = QIcon::themeName();
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)chosen;
}

void ApplyToolPictures(QToolBar* bar) {
    if (!bar)
        return;
    chooseIconTheme();
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    applyPictures(bar);
    if (!bar->property("toolPicturesWatched").toBool()) {
        bar->setProperty("toolPicturesWatched", true);
        new PaletteWatch(bar);
    }
}

}  // namespace plat::ui
