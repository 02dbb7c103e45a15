/*
 * Shows today's alarm lines in a list window and runs the error reset over sensors 1 to 32. Lines
 * come from the day files on loading and from window messages afterwards. A reset starts in
 * OnResetError; continueReset picks the next sensor in remote mode, and OnTimer takes it to local
 * mode and back before asking for the next one. A nonzero resetCursor_ marks a running sequence,
 * while waitSensor_ names the sensor it is waiting for.
 */
#include "alarms/alarm_display.h"

#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "alarms/alarm_day_files.h"
#include "mainframe/private_messages.h"
#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_geometry.h"
#include "resources/alarm_window_resources.h"

namespace alarms {

using plat::ui::LPARAM;
using plat::ui::LRESULT;
using plat::ui::WPARAM;

CDlgAlmDisp::CDlgAlmDisp(QWidget* parent, AlarmDisplaySource source)
    : plat::ui::Dialog(res::AlarmDisplayTemplate(), parent), source_(std::move(source)) {
    setObjectName("CDlgAlmDisp");
    // The message carries a pointer to the sender's string, which is only read here, so it must
    // stay alive until the handler returns.
    OnMessage(mf::WM_ALARM_LINE, [this](WPARAM w, LPARAM) -> LRESULT {
        if (w)
            AddLine(*reinterpret_cast<const std::string*>(w));
        return 0;
    });
    OnMessage(mf::WM_ALARM_QUEUE, [this](WPARAM, LPARAM) -> LRESULT {
        if (source_.takeQueued)
            for (const std::string& line : source_.takeQueued())
                AddLine(line);
        return 0;
    });
    OnMessage(mf::WM_ALARM_RELOAD, [this](WPARAM, LPARAM) -> LRESULT {
        LoadTodayLog();
        return 0;
    });
    OnCommand(res::IDC_RESET_ERROR, &CDlgAlmDisp::OnResetError);
    // Built now, shown by the creator.
    Create(parent, /*deleteOnClose=*/true);
    hide();
}

CDlgAlmDisp::~CDlgAlmDisp() { detach(); }

// Reached from both OnDestroy and the destructor; the flag, set before the callback, lets closed
// run only once.
void CDlgAlmDisp::detach() {
    if (detached_)
        return;
    detached_ = true;
    KillTimer(kTimerReset);
    if (source_.closed)
        source_.closed();
}

bool CDlgAlmDisp::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    if (QListWidget* l = list()) {
        // Scrolling per item makes the scroll bar value a line index, which TopIndex and setTop
        // rely on.
        l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        l->setUniformItemSizes(true);
    }
    // The right edge on the main frame's right edge, top and size kept, as
    // far as the screen allows: the window is wider than the main window's
    // default size.
    if (QWidget* p = parentWidget())
        plat::ui::AlignRightEdge(this, p);
    LoadTodayLog();
    return true;
}

QListWidget* CDlgAlmDisp::list() const { return qobject_cast<QListWidget*>(GetDlgItem(res::IDC_ALARM_LIST)); }

int CDlgAlmDisp::LineCount() const { return list() ? list()->count() : 0; }

std::string CDlgAlmDisp::Line(int index) const {
    QListWidget* l = list();
    if (!l || index < 0 || index >= l->count())
        return {};
    return l->item(index)->text().toStdString();
}

int CDlgAlmDisp::TopIndex() const {
    QListWidget* l = list();
    return l ? std::max(0, l->verticalScrollBar()->value()) : 0;
}

int CDlgAlmDisp::VisibleLines() const {
    QListWidget* l = list();
    if (!l)
        return 1;
    int row = l->count() > 0 ? l->sizeHintForRow(0) : 0;
    if (row <= 0)
        row = std::max(1, l->fontMetrics().height());
    // Counts whole rows only: a 205 pixel viewport with 20 pixel rows gives 10.
    return std::max(1, l->viewport()->height() / row);
}

void CDlgAlmDisp::setTop(int top) {
    QListWidget* l = list();
    if (!l)
        return;
    // The scroll range follows the lines only after a layout pass.
    l->doItemsLayout();
    l->verticalScrollBar()->setValue(std::max(0, top));
}

void CDlgAlmDisp::AddLine(const std::string& line) {
    QListWidget* l = list();
    if (!l)
        return;
    // Worked out before the list changes, since it needs the count without the new line. With 1001
    // lines, 10 visible and top 991, the end is in view: the oldest line goes and the top stays
    // 991. From top 500 it becomes 499, which keeps the same lines in view.
    const AlarmListStep step = AlarmListAdd(TopIndex(), l->count(), VisibleLines());
    if (step.dropOldest)
        delete l->takeItem(0);
    l->addItem(QString::fromStdString(line));
    setTop(step.newTop);
}

void CDlgAlmDisp::LoadTodayLog() {
    QListWidget* l = list();
    if (!l)
        return;
    l->clear();
    // Loads at most 1000 lines by default, one below the list's limit.
    const std::vector<std::string> lines = LoadAlarmDayLines(source_.folder, plat::clock().localNow());
    for (const std::string& s : lines)
        l->addItem(QString::fromStdString(s));
    // The list shows its end.
    setTop(std::max(0, l->count() - 1));
}

// ---------------------------------------------------------------- Reset Error

void CDlgAlmDisp::OnResetError() {
    if (resetCursor_ != 0 || !source_.reset)
        return;
    EnableDlgItem(res::IDC_RESET_ERROR, false);
    resetCursor_ = 1;
    continueReset();
}

void CDlgAlmDisp::continueReset() {
    ResetErrorHost* host = source_.reset;
    // Sensors without a shown report are skipped, and those not in remote mode only get their
    // report closed. The first one in remote mode starts the timer and leaves the loop; past
    // sensor 32 the sequence ends.
    for (; host && resetCursor_ >= 1 && resetCursor_ <= 32; ++resetCursor_) {
        const int n = resetCursor_;
        if (!host->ErrorReportShown(n))
            continue;
        host->CloseErrorReport(n);
        if (host->RemoteMode(n) != 1)
            continue;
        // This sensor takes the step machine over (a late one stops).
        m_nResetSensor = n;
        m_nResetStep = 1;
        waitSensor_ = n;
        waitStart_ = plat::clock().tickMs();
        SetTimer(kTimerReset, kResetStepMs);
        // The return bypasses the loop's own increment, so the cursor moves on here; otherwise the
        // same sensor would be looked at again.
        ++resetCursor_;
        return;
    }
    endReset();
}

void CDlgAlmDisp::endReset() {
    resetCursor_ = 0;
    waitSensor_ = 0;
    EnableDlgItem(res::IDC_RESET_ERROR, true);
}

void CDlgAlmDisp::stopStepMachine() {
    KillTimer(kTimerReset);
    m_nResetStep = 0;
}

void CDlgAlmDisp::OnTimer(plat::ui::UINT id) {
    if (id != kTimerReset)
        return;
    // A mode command can show a box whose loop lets this timer fire again:
    // those ticks wait for the command to return.
    if (inModeCommand_)
        return;
    ResetErrorHost* host = source_.reset;
    const int n = m_nResetSensor;
    // A mode command may run a message loop in which this window is deleted, so no member is
    // touched afterwards unless self is still set.
    QPointer<CDlgAlmDisp> self(this);
    bool gone = !host || m_nResetStep == 0 || host->RemoteMode(n) < 0;
    if (!gone) {
        switch (m_nResetStep) {
        case 1:
            // The step moves on before the command runs, so it runs once.
            m_nResetStep = 2;
            inModeCommand_ = true;
            gone = !host->LocalModeCommand(n);
            if (!self)
                return;
            inModeCommand_ = false;
            break;
        case 2:
            // Polled on each tick until the sensor has left remote mode.
            if (host->RemoteMode(n) == 0)
                m_nResetStep = 3;
            break;
        case 3:
            // Step 0 is set before the command, so the code below sees this sensor as finished and
            // goes on with the next.
            stopStepMachine();
            inModeCommand_ = true;
            gone = !host->RemoteModeCommand(n);
            if (!self)
                return;
            inModeCommand_ = false;
            break;
        default: break;
        }
    }
    if (gone)
        stopStepMachine();
    // A sensor that has timed out still runs its steps, but no longer moves the sequence.
    if (waitSensor_ == 0 || waitSensor_ != n)
        return;
    if (m_nResetStep == 0) {
        waitSensor_ = 0;
        continueReset();
        return;
    }
    // The wait is cleared before the box opens, because ticks arriving while it is shown would
    // otherwise report the same timeout again. After the box, the window may be gone or the
    // sequence ended, hence the checks.
    if (plat::clock().tickMs() - waitStart_ >= kResetTimeoutMs) {
        // The late sensor's steps go on; the sequence goes on with the next.
        waitSensor_ = 0;
        const long step = m_nResetStep;
        QPointer<CDlgAlmDisp> self(this);
        plat::ui::AfxMessageBox(plat::cformat("Local_Remote_Step Error %ld", step), plat::ui::MB_OK);
        if (self && !detached_ && resetCursor_ != 0)
            continueReset();
    }
}

// ---------------------------------------------------------------- closing

void CDlgAlmDisp::OnOK() {
    // A zero cursor also keeps a timeout box that is still open from resuming the sequence when it
    // returns.
    stopStepMachine();
    resetCursor_ = 0;
    plat::ui::Dialog::OnOK();
}

// Escape and the close box only hide the window.
void CDlgAlmDisp::OnCancel() { hide(); }

void CDlgAlmDisp::OnDestroy() {
    stopStepMachine();
    resetCursor_ = 0;
    detach();
}

}  // namespace alarms
