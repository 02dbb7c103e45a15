/*
 * Copies each sensor's connection state and version text from the application into a dialog on the
 * stack, then runs it modally. OnInitDialog moves those members into the controls, so they have to
 * be filled before DoModal. Sensor numbers run from 1 to 32, and slot 0 of the arrays and of the
 * id table is a placeholder.
 */
#include "program/about_box.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

#include "app/varnix_app.h"
#include "resources/mainframe_resources.h"

namespace {
struct Ids {
    int label, version;
};
// Looked up by sensor number because the ids have gaps: sensor 9 has label 1587 but sensor 10 has
// 1590, since 1588 and 1589 are the option and comment lines.
constexpr Ids kIds[33] = {
    {0, 0},
    {1579, 1565}, {1580, 1566}, {1581, 1567}, {1582, 1568}, {1583, 1569}, {1584, 1570}, {1585, 1571},
    {1586, 1572}, {1587, 1573}, {1590, 1574}, {1591, 1575}, {1592, 1576}, {1593, 1577}, {1594, 1578},
    {1595, 1597}, {1596, 1598}, {1599, 1607}, {1600, 1608}, {1601, 1609}, {1602, 1610}, {1603, 1611},
    {1604, 1612}, {1605, 1613}, {1606, 1614}, {1615, 1623}, {1616, 1624}, {1617, 1625}, {1618, 1626},
    {1619, 1627}, {1620, 1628}, {1621, 1629}, {1622, 1630},
};
constexpr int kPicture = 2438;
constexpr const char* kProductPrefix = "Corvane Control Unit Ver. ";
}  // namespace

int CAboutDlg::LabelId(int s) { return kIds[s].label; }
int CAboutDlg::VersionId(int s) { return kIds[s].version; }

CAboutDlg::CAboutDlg(QWidget* parent) : plat::ui::Dialog(res::AboutTemplate(), parent) {}

bool CAboutDlg::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    for (int s = 1; s <= 32; ++s) {
        SetDlgItemText(VersionId(s), m_strVersion[s]);
        if (!m_nConnected[s]) {
            EnableDlgItem(LabelId(s), false);
            EnableDlgItem(VersionId(s), false);
        }
    }
    SetDlgItemText(1588, m_strOption);
    SetDlgItemText(1589, m_strComment);
    SetDlgItemText(2553, m_strProduct);
    SetStaticBitmap(kPicture, AboutPicture());
    return true;
}

QImage CAboutDlg::AboutPicture() {
    // 86 x 67, drawn here rather than shipped as a file (the splash window's
    // colours and name).
    QImage img(86, 67, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 67);
    g.setColorAt(0, QColor(16, 40, 88));
    g.setColorAt(1, QColor(60, 120, 180));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(230, 240, 255));
    p.setFont(QFont("DejaVu Sans", 11, QFont::Bold));
    // This band ends at row 34 (10 + 24), where the next one starts; change them together.
    p.drawText(QRect(0, 10, 86, 24), Qt::AlignCenter, "Corvane");
    p.setFont(QFont("DejaVu Sans", 9));
    p.drawText(QRect(0, 34, 86, 20), Qt::AlignCenter, "RGA");
    return img;
}

std::optional<std::string> ProgramFileVersion() {
#ifdef CORVANE_FILE_VERSION
    // The build's version "a.b[.c[.d]]" as four numbers.
    int v[4] = {0, 0, 0, 0};
    std::sscanf(CORVANE_FILE_VERSION, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return std::string(text);
#else
    return std::nullopt;
#endif
}

void OnAppAbout(CVarnixMVXApp& app, QWidget* parent) {
    CAboutDlg dlg(parent);
    for (int s = 1; s <= 32; ++s) {
        // Read once, so that the text and the greying agree even if the link changes state
        // meanwhile.
        bool connected = app.Link[s].Connected.load() != 0;
        if (!connected)
            app.Link[s].ControlUnitVersion = kNoControlUnitVersion;
        dlg.m_nConnected[s] = connected ? 1 : 0;
        dlg.m_strVersion[s] = app.Link[s].ControlUnitVersion;
    }
    dlg.m_strOption = app.OptionText;
    dlg.m_strComment = app.VerCommentStr;
    auto version = ProgramFileVersion();
    dlg.m_strProduct = std::string(kProductPrefix) + (version ? *version : std::string());
    dlg.DoModal();
}
