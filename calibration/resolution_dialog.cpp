/*
 * Runs a dialog that edits a table of OU/OD pairs for one sensor and exchanges it with the unit.
 * The edit fields pass through readFields into m_Table, which Send, Read, Save and closing then
 * work from. Send and Read are coroutines run by the shared exchange_, so one excludes the other.
 * Each holds the unit through link_ and looks at a shared cut flag after steps during which the
 * hold can end. Settings come from the INI file on opening, and closing writes the OU values back.
 */
#include "calibration/resolution_dialog.h"
#include "platform/core/settings_write.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>

#include "document/doc_naming.h"
#include "platform/core/cformat.h"
#include "platform/core/ini_file.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/prompts.h"
#include "platform/ui/ui_types.h"

namespace calib {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

constexpr const char* kOrderMessage =
    "以下条件入力をして下さい。\nOU01 < OU02 < OU03 < OU04 < OU05 < OU06 < OU07 < OU08 < OU09 < OU10";

// Built once, on first use. Row k sits at y = 18 + 16 * k, so the tenth row lands at 162. Its
// fields take the ids IDC_OU_FIRST + k and IDC_OD_FIRST + k, and the loops that read and show
// fields rely on those two runs of ids staying contiguous.
const DialogTemplate& resolutionTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_RESOLUTION;
        d.caption = "Resolution";
        d.cx = 200;
        d.cy = 200;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({-1, ControlKind::Static, "OU", 40, 6, 40, 10, cs::Center});
        d.controls.push_back({-1, ControlKind::Static, "OD", 90, 6, 40, 10, cs::Center});
        for (int k = 0; k < kResolutionPoints; ++k) {
            const int y = 18 + 16 * k;
            d.controls.push_back({-1, ControlKind::Static, plat::cformat("%02d", k + 1), 10, y + 2, 20, 10});
            d.controls.push_back({IDC_OU_FIRST + k, ControlKind::Edit, "", 40, y, 40, 13, cs::TabStop | cs::Border});
            d.controls.push_back({IDC_OD_FIRST + k, ControlKind::Edit, "", 90, y, 40, 13, cs::TabStop | cs::Border});
        }
        d.controls.push_back({IDC_RES_SEND, ControlKind::PushButton, "Send", 142, 18, 50, 14, cs::TabStop});
        d.controls.push_back({IDC_RES_READ, ControlKind::PushButton, "Read", 142, 38, 50, 14, cs::TabStop});
        d.controls.push_back({IDC_RES_SAVE, ControlKind::PushButton, "Save", 142, 58, 50, 14, cs::TabStop});
        d.controls.push_back({2, ControlKind::PushButton, "Close", 142, 178, 50, 14, cs::TabStop});
        return d;
    }();
    return t;
}

// Keeps the trailing slash, so a file name can be appended directly: "a/b.ini" gives "a/". A path
// without a slash gives an empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Returns the first broken rule as message text, empty when the table passes. Each rule runs over
// the whole table before the next, so a negative OU10 is reported ahead of an OU01 above 999. The
// limits also keep each number within the three digits that ResolutionCommand pads to.
std::string ValidateResolution(const ResolutionTable& t) {
    for (int k = 0; k < kResolutionPoints; ++k)
        if (t.ou[std::size_t(k)] < 0)
            return plat::cformat("OU%02d : 0以上の値を入れてください。", k + 1);
    for (int k = 0; k < kResolutionPoints; ++k)
        if (t.ou[std::size_t(k)] > 999)
            return plat::cformat("OU%02d : 0～999の値を入れてください。", k + 1);
    for (int k = 1; k < kResolutionPoints; ++k)
        if (t.ou[std::size_t(k)] < t.ou[std::size_t(k - 1)])
            return kOrderMessage;
    for (int k = 0; k < kResolutionPoints; ++k) {
        const int od = t.od[std::size_t(k)];
        if (od < 80 || od > 255)
            return plat::cformat("0D%02d : 80～255の値を入れてください。", k + 1);
    }
    return {};
}

// k counts from 0 and the text from 1: k = 0 with OU 7 and OD 120 gives "OU01007OD120". The same
// text serves as the unit's command and as a line of the saved file, so a format change affects
// both.
std::string ResolutionCommand(const ResolutionTable& t, int k) {
    return plat::cformat("OU%02d%03dOD%03d", k + 1, t.ou[std::size_t(k)], t.od[std::size_t(k)]);
}

std::string ResolutionFileText(const ResolutionTable& t) {
    std::string s;
    for (int k = 0; k < kResolutionPoints; ++k)
        s += ResolutionCommand(t, k) + "\n";
    return s;
}

// Picks 100 three-digit numbers from fixed positions: ten groups 52 characters apart, ten numbers
// 5 apart in each. Group 3, number 4 starts at 27 + 156 + 20 = 203 and becomes entry 34. The last
// number starts at 540 and ends before 543, hence the length test. A single non-digit rejects the
// whole page, so no partly read page reaches the caller.
std::optional<std::array<int, 100>> ParseResolutionPage(const std::string& reply) {
    if (reply.size() < 543)
        return std::nullopt;
    std::array<int, 100> v{};
    for (int g = 0; g < 10; ++g)
        for (int j = 0; j < 10; ++j) {
            const std::size_t at = std::size_t(27 + 52 * g + 5 * j);
            int n = 0;
            for (std::size_t i = at; i < at + 3; ++i) {
                const char c = reply[i];
                if (c < '0' || c > '9')
                    return std::nullopt;
                n = n * 10 + (c - '0');
            }
            v[std::size_t(10 * g + j)] = n;
        }
    return v;
}

ResolutionTable ReadResolutionSettings(const std::string& iniPath) {
    const plat::IniDocument ini = plat::IniDocument::load(iniPath);
    ResolutionTable t;
    for (int k = 0; k < kResolutionPoints; ++k) {
        // The table's initial value is passed as the default, so a missing key leaves that point
        // as ResolutionTable sets it up.
        t.ou[std::size_t(k)] = ini.getInt(kResolutionSection, plat::cformat("OU%02d", k + 1), t.ou[std::size_t(k)]);
        t.od[std::size_t(k)] = ini.getInt(kResolutionSection, plat::cformat("0D%02d", k + 1), t.od[std::size_t(k)]);
    }
    return t;
}

// The folder is joined as it stands, so it must be empty or end in a slash; OnSave sees to that.
std::string ProposedResolutionFile(const std::string& folder, const std::string& model, const plat::LocalTime& t) {
    return folder + doc::SafeNameComponent(model) +
           plat::cformat("_%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second) +
           "_分解能.txt";
}

CDlgResolution::CDlgResolution(UnitServiceLink& link, std::string settingsPath, QWidget* parent,
                               std::function<void()> onClosed)
    : plat::ui::Dialog(resolutionTemplate(), parent), link_(link), settingsPath_(std::move(settingsPath)),
      onClosed_(std::move(onClosed)) {
    m_nSensor = link.Sensor();
    OnCommand(IDC_RES_SEND, &CDlgResolution::OnSend);
    OnCommand(IDC_RES_READ, &CDlgResolution::OnRead);
    OnCommand(IDC_RES_SAVE, &CDlgResolution::OnSave);
}

bool CDlgResolution::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Resolution Sensor %d", m_nSensor));
    m_Table = ReadResolutionSettings(settingsPath_);
    showFields();
    // Send and Read reach the unit: grey while something else holds it.
    auto* unitWatch = new QTimer(this);
    // The state is polled, so a button can lag by up to a quarter of a second. OnSend and OnRead
    // therefore still depend on the result of HoldUnit.
    unitWatch->setInterval(250);
    QObject::connect(unitWatch, &QTimer::timeout, this, [this] {
        const bool free = link_.UnitFree();
        EnableDlgItem(IDC_RES_SEND, free);
        EnableDlgItem(IDC_RES_READ, free);
    });
    unitWatch->start();
    return true;
}

// Tells the operator about the first bad field itself, so callers just return on false. It checks
// for whole numbers and not for ranges, which validate does afterwards on m_Table.
bool CDlgResolution::readFields() {
    // A field that is no whole number ("" or "x") must not become point 0:
    // the table stays as it was and the field is named.
    ResolutionTable t = m_Table;
    for (int k = 0; k < kResolutionPoints; ++k) {
        bool ok = false;
        t.ou[std::size_t(k)] = GetDlgItemInt(IDC_OU_FIRST + k, &ok);
        if (!ok) {
            link_.MessageBox(plat::cformat("OU%02d : 整数を入れてください。", k + 1), "", plat::ui::MB_OK);
            return false;
        }
    }
    for (int k = 0; k < kResolutionPoints; ++k) {
        bool ok = false;
        t.od[std::size_t(k)] = GetDlgItemInt(IDC_OD_FIRST + k, &ok);
        if (!ok) {
            link_.MessageBox(plat::cformat("0D%02d : 整数を入れてください。", k + 1), "", plat::ui::MB_OK);
            return false;
        }
    }
    m_Table = t;
    return true;
}

void CDlgResolution::showFields() {
    for (int k = 0; k < kResolutionPoints; ++k) {
        SetDlgItemInt(IDC_OU_FIRST + k, m_Table.ou[std::size_t(k)]);
        SetDlgItemInt(IDC_OD_FIRST + k, m_Table.od[std::size_t(k)]);
    }
}

bool CDlgResolution::validate() {
    const std::string message = ValidateResolution(m_Table);
    if (message.empty())
        return true;
    link_.MessageBox(message, "", plat::ui::MB_OK);
    return false;
}

// sent is the number of points taken, so sent + 1 names the first that did not go: after three
// points the text names OU04.
std::string ResolutionSendCutText(int sent) {
    return plat::cformat("送信を中断しました。\nOU%02d 以降は送信されていません。", sent + 1);
}

void CDlgResolution::OnSend() {
    if (exchange_.running() || !readFields() || !validate())
        return;
    // The Send holds the unit point by point. An event that ends it first
    // (the sensor window's close) stops it before the next point; the
    // operator is told which points did not go once the event is through,
    // with no window of the sensor left to wait for.
    auto progress = std::make_shared<SendProgress>();
    // The callback owns the progress jointly and captures no dialog pointer; the delayed box hangs
    // on qApp, so it can still appear after the dialog is gone. If ending is set, send reports the
    // cut itself and a second box is avoided.
    if (!link_.HoldUnit([progress] {
            if (progress->ending)
                return;
            progress->cut = true;
            QTimer::singleShot(0, qApp, [progress] {
                plat::ui::MessageBox(ResolutionSendCutText(progress->sent), "",
                                     plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
            });
        }))
        return;
    exchange_.start(send(exchange_.context(), progress));
}

plat::seq::Task<> CDlgResolution::send(plat::seq::Context c, std::shared_ptr<SendProgress> progress) {
    // Works on a copy, because Save or Close can run readFields during the waits and change
    // m_Table halfway through the Send.
    const ResolutionTable table = m_Table;
    for (int k = 0; k < kResolutionPoints; ++k) {
        if (k > 0) {
            // Between two points the window thread is free for a moment:
            // the other sensors go on, and an event reaches the Send's
            // holder before the next point.
            co_await c.after(1);
        }
        if (progress->cut)
            co_return;
        const std::string command = ResolutionCommand(table, k);
        const bool taken = link_.SendCommand(command, command);
        if (progress->cut)
            co_return;   // an event ended it while the exchange dispatched
        if (!taken) {
            // A refused point is the unit's answer, a silent one a lost link
            // (its box told it): either ends the Send there, told as cut.
            const bool silent = !link_.LastCommandAnswered();
            // Set before the release, so that a callback run by it returns at once instead of
            // queuing a second message. The refused point was not counted in sent, so the text
            // names it as the first one missing.
            progress->ending = true;
            link_.ReleaseUnitCut(silent);
            link_.MessageBox(ResolutionSendCutText(progress->sent), "", plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
            co_return;
        }
        ++progress->sent;
    }
    link_.ReleaseUnit();
    link_.MessageBox("送信終了しました。", "", plat::ui::MB_OK);
}

void CDlgResolution::OnRead() {
    if (exchange_.running())
        return;
    // The Read puts the unit in its standard command mode and reads its
    // table back a second later: it holds the unit meanwhile, and an event
    // that ends it first (the sensor window's close) ends the Read.
    auto cut = std::make_shared<bool>(false);
    if (!link_.HoldUnit([cut] { *cut = true; }))
        return;
    exchange_.start(read(exchange_.context(), cut));
}

// Gathers all four pages before touching m_Table, so a failed page or a cut leaves the table
// unchanged. After a cut it returns without releasing, since the hold has already ended.
plat::seq::Task<> CDlgResolution::read(plat::seq::Context c, std::shared_ptr<bool> cut) {
    link_.SendCommand("CM2", "CM2");
    if (*cut)
        co_return;
    co_await c.after(1000);
    if (*cut)
        co_return;
    std::array<int, 400> settings{};
    for (int page = 1; page <= 4; ++page) {
        const std::string command = plat::cformat("DP4%d", page);
        std::string reply;
        std::optional<std::array<int, 100>> values;
        if (link_.ReadMultiLine(command, reply))
            values = ParseResolutionPage(reply);
        if (*cut)
            co_return;
        if (!values) {
            link_.ReleaseUnit();
            link_.MessageBox(command + " Failed!!", "", plat::ui::MB_OK);
            co_return;
        }
        // Page 1 fills entries 0 to 99, page 2 100 to 199 and so on, which puts mass m at entry m
        // - 1. Entry 34 of page 2 is thus mass 135.
        std::copy(values->begin(), values->end(), settings.begin() + 100 * (page - 1));
    }
    link_.ReleaseUnit();
    // Fields are read only now, so OU values typed during the exchange decide which masses are
    // looked up. A bad field drops the values just read.
    if (!readFields())
        co_return;
    for (int k = 0; k < kResolutionPoints; ++k) {
        const int mass = m_Table.ou[std::size_t(k)];
        // A mass outside the table has no setting: its OD stays.
        if (mass >= 1 && mass <= 400)
            m_Table.od[std::size_t(k)] = settings[std::size_t(mass - 1)];
    }
    showFields();
    link_.MessageBox("読み込みました", "", plat::ui::MB_OK);
}

void CDlgResolution::OnSave() {
    if (!readFields() || !validate())
        return;
    plat::IniDocument ini = plat::IniDocument::load(settingsPath_);
    std::string folder = ini.getString(kResolutionSection, "SavePath", folderOf(settingsPath_));
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string proposed = ProposedResolutionFile(folder, link_.ModelName(), plat::clock().localNow());
    const std::optional<std::string> chosen = plat::ui::ChooseSaveFile(
        "", "テキストファイル (*.TXT)|*.TXT|全てのファイル (*.*)|*.*||", proposed, "TXT");
    if (!chosen)
        return;
    const std::string text = ResolutionFileText(m_Table);
    bool written = false;
    if (std::FILE* f = std::fopen(chosen->c_str(), "wb")) {
        written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose comes first in the condition so the file is closed even after a short write. Its
        // result counts too, because buffered data may fail to reach the disk only then.
        written = std::fclose(f) == 0 && written;
    }
    // The chosen folder is remembered even when the write failed, so the next Save proposes it
    // again.
    ini.setString(kResolutionSection, "SavePath", folderOf(*chosen));
    plat::SaveSettingsFile(ini, settingsPath_);
    if (!written) {
        link_.MessageBox(plat::cformat("%s could not be saved.", chosen->c_str()), "File error",
                         plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
        return;
    }
    link_.MessageBox("保存しました。", "", plat::ui::MB_OK);
}

// A field that is no whole number keeps the dialog open. Ranges and order are not checked here, so
// an unfinished table can be kept for later. OD values are not written to the INI file.
void CDlgResolution::OnCancel() {
    if (!readFields())
        return;
    plat::IniDocument ini = plat::IniDocument::load(settingsPath_);
    for (int k = 0; k < kResolutionPoints; ++k)
        ini.setString(kResolutionSection, plat::cformat("OU%02d", k + 1), plat::cformat("%d", m_Table.ou[std::size_t(k)]));
    plat::SaveSettingsFile(ini, settingsPath_);
    if (onClosed_)
        onClosed_();
    hide();
}

}  // namespace calib
