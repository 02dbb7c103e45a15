#include "calibration/unit_maintenance.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <span>

#include <QFontMetrics>
#include <QListWidget>
#include <QWidget>

#include "platform/core/cformat.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/ui_types.h"

namespace calib {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

constexpr const char* kCaption = "Sensor Unit Maintenance";

DialogTemplate messageWindow(int id, bool ok, bool cancel) {
    DialogTemplate d;
    d.id = id;
    d.caption = kCaption;
    d.cx = 230;
    d.cy = ok || cancel ? 84 : 62;
    d.style = plat::ui::ds::SysMenu;
    d.controls.push_back({IDC_FSM_TEXT, ControlKind::Static, "", 10, 12, 210, 40, cs::Center});
    if (ok)
        d.controls.push_back({1, ControlKind::PushButton, "OK", cancel ? 60 : 90, 62, 50, 14,
                              cs::Default | cs::TabStop});
    // Cancel alone (an adjustment's progress) is no default button: Enter
    // there must not stop the adjustment.
    if (cancel)
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", ok ? 120 : 90, 62, 50, 14, cs::TabStop});
    return d;
}

const DialogTemplate& maintTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_SENS_UNIT_MAINT;
        d.caption = kCaption;
        d.cx = 330;
        d.cy = 230;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({IDC_ADJUST_FC, ControlKind::PushButton, "Adjust\nFC offset", 10, 10, 70, 34, cs::TabStop});
        d.controls.push_back({IDC_ADJUST_SEM, ControlKind::PushButton, "Adjust\nSEM offset", 90, 10, 70, 34, cs::TabStop});
        d.controls.push_back({IDC_INIT_MASS_TABLE, ControlKind::PushButton, "Initialize table\nof Mass No.\nCalibration",
                              170, 10, 70, 34, cs::TabStop});
        d.controls.push_back({IDC_STATUS_CHECK, ControlKind::PushButton, "Status\nCheck", 250, 10, 70, 34, cs::TabStop});
        d.controls.push_back({IDC_COMMAND_TEXT, ControlKind::Edit, "", 10, 54, 250, 14, cs::TabStop | cs::AutoHScroll | cs::Border});
        d.controls.push_back({IDC_SEND_COMMAND, ControlKind::PushButton, "Send", 270, 54, 50, 14, cs::TabStop});
        d.controls.push_back({IDC_COMMAND_LOG, ControlKind::ListBox, "", 10, 74, 310, 126,
                              cs::TabStop | cs::VScroll | cs::Border | cs::Sort});
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", 270, 208, 50, 14, cs::TabStop});
        return d;
    }();
    return t;
}

const DialogTemplate& stateTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_STATE_CONF;
        d.caption = "Status Check";
        d.cx = 250;
        d.cy = 150;
        d.style = plat::ui::ds::SysMenu;
        for (int i = 0; i < 16; ++i) {
            const int x = 10 + (i / 8) * 120, y = 10 + (i % 8) * 14;
            d.controls.push_back({-1, ControlKind::Static, plat::cformat("AD%02d=", i), x, y, 30, 10});
            d.controls.push_back({IDC_STATE_FIRST + i, ControlKind::Static, "", x + 32, y, 80, 10});
        }
        d.controls.push_back({1, ControlKind::PushButton, "OK", 190, 128, 50, 14, cs::Default | cs::TabStop});
        return d;
    }();
    return t;
}

const DialogTemplate& fsmTemplate() {
    static const DialogTemplate t = messageWindow(IDD_FSM_MAINT, false, false);
    return t;
}
const DialogTemplate& fsmCTemplate() {
    static const DialogTemplate t = messageWindow(IDD_FSM_MAINT_C, false, true);
    return t;
}
const DialogTemplate& fsmOTemplate() {
    static const DialogTemplate t = messageWindow(IDD_FSM_MAINT_O, true, false);
    return t;
}
const DialogTemplate& fsmOcTemplate() {
    static const DialogTemplate t = messageWindow(IDD_FSM_MAINT_OC, true, true);
    return t;
}

constexpr unsigned kCommErrorStyle = plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL;

}  // namespace

// ------------------------------------------------------------- helpers

std::string HeadTypeCommand(const std::string& model) {
    static const struct {
        const char* model;
        const char* command;
    } table[] = {{"TVL083", "FM1LM52"},   {"TVL084", "FM1LM52"},   {"GOF640", "FM1LM102"},
                 {"GOF640S", "FM1LM102"}, {"GOF750", "FM1LM204"},  {"GOF750S", "FM1LM204"},
                 {"HUX750S", "FM1LM204"}, {"LPX410", "FM1LM204"},  {"HUX860S", "FM1LM306"},
                 {"LPX520", "FM1LM306"}};
    for (const auto& e : table)
        if (model == e.model)
            return e.command;
    return {};
}

bool HasNoSem(int t) { return t == 0 || t == 2 || t == 4 || t == 8 || t == 10; }

bool AcceptableCommandText(const std::string& text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E || c == '#')
            return false;
    return true;
}

std::string CommandToUpper(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::vector<std::string> ReadLogTail(const std::string& path, int maxLines) {
    std::vector<std::string> out;
    std::ifstream f(path, std::ios::binary);
    if (!f || maxLines <= 0)
        return out;
    // One read of the whole file, then the line starts found from its end:
    // only the kept lines are copied.
    std::string text;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(std::size_t(size));
        f.read(text.data(), size);
        text.resize(std::size_t(f.gcount()));
    }
    // A final "\n" ends the last line rather than starting an empty one.
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n')
        --end;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // newest first
    for (std::size_t stop = end; !text.empty() && int(spans.size()) < maxLines;) {
        const std::size_t nl = stop == 0 ? std::string::npos : text.rfind('\n', stop - 1);
        const std::size_t begin = nl == std::string::npos ? 0 : nl + 1;
        std::size_t len = stop - begin;
        if (len > 0 && text[begin + len - 1] == '\r')
            --len;
        spans.emplace_back(begin, len);
        if (nl == std::string::npos)
            break;
        stop = nl;
    }
    out.reserve(spans.size());
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        out.emplace_back(text, it->first, it->second);
    return out;
}

std::array<std::string, 4> StatusValuesOf(const std::string& reply) {
    std::array<std::string, 4> v;
    for (int k = 0; k < 4; ++k)
        v[std::size_t(k)] = reply.size() == 75 ? reply.substr(std::size_t(21 + 12 * k), 11) : kFailedStatusValue;
    return v;
}

// ----------------------------------------------------- message windows

MaintMessageWindow::MaintMessageWindow(const DialogTemplate& t, QWidget* parent, std::string title, std::string text)
    : plat::ui::Dialog(t, parent), title_(std::move(title)), text_(std::move(text)) {}

void MaintMessageWindow::Show(const std::string& title, const std::string& text) {
    title_ = title;
    text_ = text;
    SetWindowText(title);
    SetDlgItemText(IDC_FSM_TEXT, text);
    show();
}

bool MaintMessageWindow::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    if (!title_.empty())
        SetWindowText(title_);
    SetDlgItemText(IDC_FSM_TEXT, text_);
    return true;
}

// The progress windows are made hidden and shown with their texts.
CDlgFsmMaint::CDlgFsmMaint(QWidget* parent) : MaintMessageWindow(fsmTemplate(), parent) {
    Create(parent, true);
    hide();
}

CDlgFsmMaintC::CDlgFsmMaintC(CDlgSensUnitMaint& owner, int timerId, int sensor)
    : MaintMessageWindow(fsmCTemplate(), &owner), owner_(owner), timer_(timerId), sensor_(sensor) {
    Create(&owner, true);
    hide();
}

void CDlgFsmMaintC::OnCancel() { owner_.StopAdjustment(timer_, sensor_); }

CDlgFsmMaintO::CDlgFsmMaintO(QWidget* parent, std::string title, std::string text)
    : MaintMessageWindow(fsmOTemplate(), parent, std::move(title), std::move(text)) {}

CDlgFsmMaintOc::CDlgFsmMaintOc(QWidget* parent, std::string title, std::string text)
    : MaintMessageWindow(fsmOcTemplate(), parent, std::move(title), std::move(text)) {}

CDlgStateConf::CDlgStateConf(QWidget* parent, int sensor)
    : plat::ui::Dialog(stateTemplate(), parent), m_nSensor(sensor) {}

bool CDlgStateConf::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Status Check Sensor %d", m_nSensor));
    for (int i = 0; i < 16; ++i)
        SetDlgItemText(IDC_STATE_FIRST + i, m_Values[std::size_t(i)]);
    return true;
}

// ------------------------------------------------------ the window

CDlgSensUnitMaint::CDlgSensUnitMaint(UnitServiceLink& link, QWidget* parent, std::function<void()> onClosed)
    : plat::ui::Dialog(maintTemplate(), parent), link_(link), onClosed_(std::move(onClosed)) {
    m_nSensor = link.Sensor();
    OnCommand(IDC_ADJUST_FC, &CDlgSensUnitMaint::OnAdjustFcOffset);
    OnCommand(IDC_ADJUST_SEM, &CDlgSensUnitMaint::OnAdjustSemOffset);
    OnCommand(IDC_INIT_MASS_TABLE, &CDlgSensUnitMaint::OnInitMassTable);
    OnCommand(IDC_STATUS_CHECK, &CDlgSensUnitMaint::OnStatusCheck);
    OnCommand(IDC_SEND_COMMAND, &CDlgSensUnitMaint::OnSend);
}

CDlgSensUnitMaint::~CDlgSensUnitMaint() {
    KillTimer(kTimerFcAdjust);
    KillTimer(kTimerSemAdjust);
    KillTimer(kTimerMassTable);
}

std::string CDlgSensUnitMaint::title(const char* what) const { return plat::cformat("%s Sensor %d", what, m_nSensor); }

bool CDlgSensUnitMaint::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Sensor Unit Maintenance Sensor %d", m_nSensor));
    stoppedTimer_ = 0;
    SetDlgItemText(IDC_COMMAND_TEXT, "");
    // Every log line is one line of the same font: the list need not lay
    // out each of its thousand lines to find its rows. A long reply scrolls
    // sideways: the width of the rows is set from the widest line.
    if (auto* log = qobject_cast<QListWidget*>(GetDlgItem(IDC_COMMAND_LOG))) {
        log->setUniformItemSizes(true);
        log->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        log->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    if (HasNoSem(link_.SensorTypeNumber()))
        EnableDlgItem(IDC_ADJUST_SEM, false);
    link_.SendCommand("CM0", "Old power supply");
    m_nAutomatic = 0;
    return true;
}

// Counts the window's own calls; the last to return runs a close asked for
// meanwhile, after it has returned.
class CDlgSensUnitMaint::CallScope {
public:
    explicit CallScope(CDlgSensUnitMaint& d) : d_(d) { ++d_.calls_; }
    ~CallScope() {
        if (--d_.calls_ == 0 && d_.closePending_) {
            CDlgSensUnitMaint* d = &d_;
            QTimer::singleShot(0, d, [d] { d->closeNow(); });
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CDlgSensUnitMaint& d_;
};

bool CDlgSensUnitMaint::Busy() const { return fcProgress_ || semProgress_ || tableProgress_; }

void CDlgSensUnitMaint::Close() {
    if (closed_)
        return;
    if (calls_ > 0) {
        closePending_ = true;
        return;
    }
    closeNow();
}

void CDlgSensUnitMaint::CloseWithSensorWindow() {
    if (closed_)
        return;
    if (calls_ > 0)
        releaseUnit();
    Close();
}

void CDlgSensUnitMaint::releaseUnit() {
    KillTimer(kTimerFcAdjust);
    KillTimer(kTimerSemAdjust);
    KillTimer(kTimerMassTable);
    if (unitReleased_)
        return;
    unitReleased_ = true;
    // An adjustment left running would keep RF (and the SEM supply) on
    // after the unit returns to its normal command mode.
    if (fcProgress_)
        StopAdjustment(kTimerFcAdjust, m_nSensor);
    if (semProgress_)
        StopAdjustment(kTimerSemAdjust, m_nSensor);
    link_.SendCommand("CM2", "CorvaneRGA Standard");
}

void CDlgSensUnitMaint::closeNow() {
    if (closed_)
        return;
    closed_ = true;
    closePending_ = false;
    releaseUnit();
    if (tableProgress_)
        tableProgress_->DestroyWindow();
    tableProgress_ = nullptr;
    if (std::function<void()> closed = std::move(onClosed_))
        closed();
    DestroyWindow();
    // From its own close box the window is inside its close already, which
    // takes no second one: it goes once that has returned.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { DestroyWindow(); });
}

CDlgFsmMaintC* CDlgSensUnitMaint::Progress() const {
    if (fcProgress_)
        return fcProgress_.data();
    return semProgress_.data();
}

void CDlgSensUnitMaint::enableButtons(bool on) {
    for (int id : {IDC_ADJUST_FC, IDC_ADJUST_SEM, IDC_INIT_MASS_TABLE, IDC_SEND_COMMAND})
        EnableDlgItem(id, on && !(id == IDC_ADJUST_SEM && HasNoSem(link_.SensorTypeNumber())));
}

void CDlgSensUnitMaint::OnAdjustFcOffset() { adjust(false); }
void CDlgSensUnitMaint::OnAdjustSemOffset() { adjust(true); }

void CDlgSensUnitMaint::adjust(bool sem) {
    if (closed_ || closePending_)
        return;
    CallScope call(*this);
    enableButtons(false);
    const std::string t = title(sem ? "Adjust SEM offset" : "Adjust FC offset");
    if (!m_nAutomatic) {
        CDlgFsmMaintOc confirm(this, t, "Please confirm pressure of sensor is bellow 1e-3Pa");
        if (confirm.DoModal() != plat::ui::IDOK) {
            enableButtons(true);
            (sem ? m_nSemDone : m_nFcDone) = 2;
            return;
        }
    }
    const int timer = sem ? kTimerSemAdjust : kTimerFcAdjust;
    auto* progress = new CDlgFsmMaintC(*this, timer, m_nSensor);
    (sem ? semProgress_ : fcProgress_) = progress;
    progress->Show(t, sem ? "Now adjusting SEM offset... \nif you want to stop, Click [Cancel] button"
                          : "Now adjusting FC offset... \nif you want to stop, Click [Cancel] button");
    // A head without a command of its own keeps the unit's setting: an
    // empty command would only be refused.
    bool taken = true;
    if (const std::string type = HeadTypeCommand(link_.ModelName()); !type.empty())
        taken = link_.SendCommand(type, "Type");
    struct Command {
        const char* text;
        const char* operation;
    };
    static const Command semCommands[] = {{"SS", "SEM select"},     {"R1", "RF Power on"}, {"S1", "SM Power on"},
                                          {"SD3", "MES Speed Set"}, {"GC2", "SEM offset"}};
    static const Command fcCommands[] = {
        {"SF", "FC select"}, {"R1", "RF Power on"}, {"SD3", "MES Speed Set"}, {"GC1", "FC offset"}};
    // A refused command stops the adjustment there (its box told it): the
    // unit would never report an adjustment it did not begin.
    for (const Command& c : sem ? std::span<const Command>(semCommands) : std::span<const Command>(fcCommands)) {
        if (!taken)
            break;
        taken = link_.SendCommand(c.text, c.operation);
    }
    (sem ? lastSemStatus_ : lastFcStatus_).clear();
    if (!taken) {
        StopAdjustment(timer, m_nSensor);
        stoppedTimer_ = 0;   // no tick of it was armed
        return;
    }
    SetTimer(plat::ui::UINT(timer), 3000);
}

void CDlgSensUnitMaint::endCommands(bool sem) {
    link_.SendCommand("GC0", "Base Line Revision Forced completion");
    link_.SendCommand("R0", "RF Power off");
    if (sem)
        link_.SendCommand("S0", "SM Power off");
}

void CDlgSensUnitMaint::StopAdjustment(int timerId, int sensor) {
    (void)sensor;
    const bool sem = timerId == kTimerSemAdjust;
    stoppedTimer_ = timerId;
    KillTimer(plat::ui::UINT(timerId));
    endCommands(sem);
    QPointer<CDlgFsmMaintC>& p = sem ? semProgress_ : fcProgress_;
    if (p)
        p->DestroyWindow();
    p = nullptr;
    (sem ? lastSemStatus_ : lastFcStatus_).clear();
    enableButtons(true);
    (sem ? m_nSemDone : m_nFcDone) = 3;
}

void CDlgSensUnitMaint::OnTimer(plat::ui::UINT id) {
    if (closed_ || closePending_)
        return;
    CallScope call(*this);
    if (id == kTimerMassTable) {
        massTableDone();
    } else if (id == kTimerFcAdjust || id == kTimerSemAdjust) {
        // A read that gets no answer retries for seconds with the events
        // running, so the next ticks come while it lasts: they leave it to
        // finish (and to stop the adjustment once when it fails).
        if (readingStatus_)
            return;
        if (stoppedTimer_ == 0)
            adjustTick(id == kTimerSemAdjust);
    }
    // A tick already queued when an adjustment was stopped is spent here.
    stoppedTimer_ = 0;
}

void CDlgSensUnitMaint::adjustTick(bool sem) {
    const int timer = sem ? kTimerSemAdjust : kTimerFcAdjust;
    const char status = readStatus(timer);
    if (status == 0)
        return;
    std::string& last = sem ? lastSemStatus_ : lastFcStatus_;
    if (status == '3') {
        last = "3";
        return;
    }
    if (status != '1' || last != "3")
        return;
    KillTimer(plat::ui::UINT(timer));
    QPointer<CDlgFsmMaintC>& p = sem ? semProgress_ : fcProgress_;
    if (p)
        p->DestroyWindow();
    p = nullptr;
    endCommands(sem);
    (sem ? m_nSemDone : m_nFcDone) = 1;
    last.clear();
    // The adjustment is done; a recipe the unit refused afterwards ends the
    // step with the refusal's one box instead of the finished message.
    if (!link_.SetRecipeToSensor()) {
        enableButtons(true);
        return;
    }
    result(title(sem ? "Adjust SEM offset" : "Adjust FC offset"),
           sem ? "SEM offset Adjustment is finished." : "FC offset Adjustment is finished.");
}

char CDlgSensUnitMaint::readStatus(int timerId) {
    std::string reply;
    readingStatus_ = true;
    const bool read = link_.Query("DS", 21, reply) && reply.size() == 21;
    readingStatus_ = false;
    // The sensor window went while the read waited: the unit is back in
    // its command mode, and what the read got no longer matters.
    if (unitReleased_)
        return 0;
    // Cancel may have stopped the adjustment while the read went on.
    const bool running = timerId && (timerId == kTimerSemAdjust ? semProgress_ : fcProgress_);
    if (read) {
        link_.SetCommErrorBit(false);
        return running || !timerId ? reply[14] : 0;
    }
    link_.SetCommErrorBit(true);
    if (running)
        StopAdjustment(timerId, m_nSensor);
    commError("DS");
    return 0;
}

void CDlgSensUnitMaint::commError(const std::string& command) {
    const std::string text = plat::cformat("Sensor%d\n", m_nSensor) + " " + command +
                             " The communication error occurred \nby Status check reading value.";
    link_.MessageBox(text, "Communication error", kCommErrorStyle);
    link_.LogCommError(text);
}

void CDlgSensUnitMaint::result(const std::string& t, const std::string& text) {
    if (!m_nAutomatic) {
        CDlgFsmMaintO box(this, t, text);
        box.DoModal();
    }
    enableButtons(true);
}

void CDlgSensUnitMaint::OnInitMassTable() {
    if (closed_ || closePending_ || sequence_.running())
        return;
    sequence_.start(initMassTable(sequence_.context()));
}

plat::seq::Task<> CDlgSensUnitMaint::initMassTable(plat::seq::Context c) {
    // The window's own call lasts through its pauses: a close meanwhile
    // waits for it, and the reset stops at its next step.
    CallScope call(*this);
    enableButtons(false);
    const std::string t = title("Initialize table of Mass No. Calibration");
    {
        CDlgFsmMaintOc first(this, t, "Initialize Mass No. Calibration.\n Are you sure?");
        if (first.DoModal() != plat::ui::IDOK) {
            enableButtons(true);
            co_return;
        }
    }
    co_await c.after(10);
    if (closed_ || closePending_)
        co_return;
    {
        CDlgFsmMaintOc second(this, t, "Are you sure?");
        if (second.DoModal() != plat::ui::IDOK) {
            enableButtons(true);
            co_return;
        }
    }
    co_await c.after(10);
    if (closed_ || closePending_)
        co_return;
    tableProgress_ = new CDlgFsmMaint(this);
    link_.SendCommand("IN1a", "Initialize table of Mass No. Calibration");
    // The unit takes a second over the soft reset before it is asked again.
    co_await c.after(1000);
    if (closed_ || closePending_ || unitReleased_)
        co_return;
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt)
        done = link_.SendCommand("IN1", "Initialize table of Mass No. Calibration");
    if (closed_ || closePending_ || unitReleased_)
        co_return;
    if (!done) {
        if (tableProgress_)
            tableProgress_->DestroyWindow();
        tableProgress_ = nullptr;
        result(t, "Table of Mass No.\n Calibration is failed.");
        co_return;
    }
    if (tableProgress_)
        tableProgress_->Show(t, "Now Initializing Mass No.\n Calibration...");
    SetTimer(kTimerMassTable, 10000);
}

void CDlgSensUnitMaint::massTableDone() {
    KillTimer(kTimerMassTable);
    if (tableProgress_)
        tableProgress_->DestroyWindow();
    tableProgress_ = nullptr;
    // A recipe the unit refused after the table ends the step with the
    // refusal's one box instead of the initialized message.
    if (!link_.SetRecipeToSensor()) {
        enableButtons(true);
        return;
    }
    result(title("Initialize table of Mass No. Calibration"), "Table of Mass No.\n Calibration is initialized.");
}

std::array<std::string, 4> CDlgSensUnitMaint::readValues(const std::string& command) {
    std::string reply;
    if (unitReleased_)
        return StatusValuesOf({});
    if (link_.Query(command, 75, reply) && reply.size() == 75) {
        link_.SetCommErrorBit(false);
        return StatusValuesOf(reply);
    }
    link_.SetCommErrorBit(true);
    commError(command);
    return StatusValuesOf({});
}

void CDlgSensUnitMaint::OnStatusCheck() {
    if (closed_ || closePending_)
        return;
    CallScope call(*this);
    CDlgStateConf dlg(this, m_nSensor);
    for (int k = 0; k < 4; ++k) {
        const auto v = readValues(plat::cformat("DP12%d", k));
        for (int i = 0; i < 4; ++i)
            dlg.m_Values[std::size_t(4 * k + i)] = v[std::size_t(i)];
    }
    dlg.DoModal();
}

void CDlgSensUnitMaint::OnSend() {
    if (closed_ || closePending_ || sequence_.running())
        return;
    const std::string text = CommandToUpper(GetDlgItemText(IDC_COMMAND_TEXT));
    if (!AcceptableCommandText(text)) {
        CallScope call(*this);
        if (!text.empty())
            link_.MessageBox(kInvalidCommandText, kCaption, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
        return;
    }
    sequence_.start(sendFreeCommand(sequence_.context(), text));
}

plat::seq::Task<> CDlgSensUnitMaint::sendFreeCommand(plat::seq::Context c, std::string text) {
    CallScope call(*this);
    std::string reply;
    link_.ReadMultiLine(text, reply);
    if (closed_)
        co_return;
    SetDlgItemText(IDC_COMMAND_TEXT, "");
    rebuildLog();
    // The unit's pause after a free command: nothing else of this window
    // reaches it meanwhile.
    co_await c.after(10);
}

void CDlgSensUnitMaint::setLogExtent(const std::vector<std::string>& lines) {
    auto* log = qobject_cast<QListWidget*>(GetDlgItem(IDC_COMMAND_LOG));
    if (!log || log->count() == 0)
        return;
    // The widest line as drawn plus one average character, on every row. With uniform
    // rows the list takes one row's size for all of them, and which row it
    // asks is its own affair (not the first one, and not the widest line,
    // which after sorting may stand anywhere): giving every row the same size
    // makes any row it asks the right one.
    // The rows were just added without a size of their own, so the list's
    // hint for the widest one is the width its line takes as drawn: the text
    // and the item's margins around it (with the text alone, the end of the
    // line would be cut off behind an ellipsis). The height of a row as the
    // list draws it is that of one line.
    const QFontMetrics fm(log->font());
    int widest = 0;
    int widestRow = 0;
    for (std::size_t i = 0; i < lines.size() && int(i) < log->count(); ++i)
        if (const int w = fm.horizontalAdvance(QString::fromStdString(lines[i])); w > widest) {
            widest = w;
            widestRow = int(i);
        }
    const int drawn = std::max(widest, log->sizeHintForIndex(log->model()->index(widestRow, 0)).width());
    const QSize row(drawn + fm.averageCharWidth(), log->sizeHintForRow(0));
    for (int i = 0; i < log->count(); ++i)
        log->item(i)->setSizeHint(row);
}

void CDlgSensUnitMaint::rebuildLog() {
    // One repaint for the whole list rather than one per line.
    QWidget* list = GetDlgItem(IDC_COMMAND_LOG);
    if (list)
        list->setUpdatesEnabled(false);
    ResetContent(IDC_COMMAND_LOG);
    std::vector<std::string> lines = ReadLogTail(link_.CommandLogPath(), kCommandLogLines);
    // The list is sorted, letter case aside; the lines begin with their
    // time of day, so the order is mostly the order of arrival. The newest
    // line is selected wherever it stands (the last of equal lines).
    const auto less = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    const std::string newest = lines.empty() ? std::string() : lines.back();
    std::stable_sort(lines.begin(), lines.end(), less);
    AddStrings(IDC_COMMAND_LOG, lines);
    setLogExtent(lines);
    if (!lines.empty())
        SetCurSel(IDC_COMMAND_LOG, int(std::upper_bound(lines.begin(), lines.end(), newest, less) - lines.begin()) - 1);
    if (list)
        list->setUpdatesEnabled(true);
}

}  // namespace calib
