#include "sensorwindow/child_frame.h"
#include "sensorwindow/steps/link_return.h"
#include "sensorwindow/unit_holder.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/sensor_steps.h"
#include "mainframe/small_dialogs.h"

#include "sensorwindow/acq_bindings.h"
#include "sensorwindow/local_remote_frame.h"
#include "sensorwindow/window_automation.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/message_windows.h"
#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/prompts.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "view/document_view.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace sensorwindow {

using plat::ui::ControlKind;
using plat::ui::ControlTemplate;

const plat::ui::DialogTemplate& SensorControlTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = IDD_SENSOR_CONTROL;
        d.caption = "Sensor Control";
        d.cx = 300;
        d.cy = 32;
        d.style = plat::ui::ds::Child | plat::ui::ds::PixelUnits;
        const unsigned bmp = plat::ui::cs::Bitmap;
        d.controls = {
            ControlTemplate(IDC_FIL, ControlKind::CheckBox, "FIL", 5, 6, 40, 20),
            ControlTemplate(IDC_LAMP_F, ControlKind::Static, "", 50, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_S, ControlKind::Static, "", 72, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_R, ControlKind::Static, "", 94, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_P, ControlKind::Static, "", 116, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_EXT_E, ControlKind::Static, "", 138, 7, 11, 11, bmp),
            ControlTemplate(IDC_MES, ControlKind::CheckBox, "MES", 172, 6, 40, 20, plat::ui::cs::Disabled),
            ControlTemplate(IDC_LAMP_M, ControlKind::Static, "", 219, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_PP_E, ControlKind::Static, "", 247, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_W, ControlKind::Static, "", 267, 7, 11, 11, bmp),
            ControlTemplate(IDC_LAMP_T, ControlKind::Static, "", 287, 7, 11, 11, bmp),
        };
        return d;
    }();
    return t;
}

int LampControl(Lamp lamp) {
    switch (lamp) {
    case Lamp::Filament: return IDC_LAMP_F;
    case Lamp::Rf: return IDC_LAMP_R;
    case Lamp::Sem: return IDC_LAMP_S;
    case Lamp::Measuring: return IDC_LAMP_M;
    case Lamp::PpError: return IDC_LAMP_PP_E;
    case Lamp::PpWarning: return IDC_LAMP_W;
    case Lamp::TpInterlock: return IDC_LAMP_P;
    case Lamp::TpSetpoint: return IDC_LAMP_T;
    case Lamp::ExtInterlock: return IDC_LAMP_EXT_E;
    }
    return 0;
}

QImage LampImage(Lamp lamp, int state) {
    if (state < 0 || state > 3 || (state == 2 && !LampHasFault(lamp)))
        return {};
    QColor c;
    const bool green = LampHasFault(lamp);
    if (state == 3) {
        c = QColor(160, 160, 160);
    } else if (state == 2) {
        c = QColor(255, 0, 0);
    } else if (green) {
        c = state == 1 ? QColor(0, 255, 0) : QColor(0, 96, 0);
    } else if (lamp == Lamp::PpWarning) {
        c = state == 1 ? QColor(255, 255, 0) : QColor(128, 128, 0);
    } else if (lamp == Lamp::TpSetpoint) {
        c = state == 1 ? QColor(255, 160, 0) : QColor(128, 64, 0);
    } else {
        c = state == 1 ? QColor(255, 0, 0) : QColor(128, 0, 0);
    }
    QImage img(11, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(c);
    p.drawEllipse(QRectF(0.5, 0.5, 10, 10));
    return img;
}

namespace {

const char* modeName(int mode) {
    switch (mode) {
    case 1: return "Scan";
    case 2: return "Trend";
    case 3: return "Analog";
    case 4: return "Calibration";
    case 5: return "Degas";
    case 6: return "He leak";
    default: return "unknown";
    }
}

const plat::ui::DialogTemplate& semInterlockTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = 376;
        d.caption = "SEM interlock";
        d.cx = 180;
        d.cy = 60;
        d.controls = {ControlTemplate(1001, ControlKind::Static, "Over SEM interlock value. Stop measurement.", 10,
                                      10, 160, 20),
                      ControlTemplate(1, ControlKind::PushButton, "OK", 65, 38, 50, 14, plat::ui::cs::Default)};
        return d;
    }();
    return t;
}

// The message window of a measurement that ended on the SEM interlock: OK
// only marks it acknowledged; the sensor window's timer 24 destroys it.
class SemInterlockMessage final : public plat::ui::Dialog {
public:
    SemInterlockMessage(QWidget* parent, bool& acknowledged)
        : Dialog(semInterlockTemplate(), parent), acknowledged_(acknowledged) {}
    void OnOK() override { acknowledged_ = true; }

private:
    bool& acknowledged_;
};

}  // namespace

std::string CaptionOf(const CVarnixMVXDoc& doc) {
    if (!doc.Title().empty())
        return doc.Title();
    return "Sensor " + std::to_string(doc.SensorNumber) + " " + doc.DataFileTitle;
}

std::string SummaryOf(const CVarnixMVXDoc& doc) {
    const QString start = doc.StartTime > 0
                              ? QDateTime::fromSecsSinceEpoch(doc.StartTime).toString("yyyy/MM/dd HH:mm:ss")
                              : QStringLiteral("-");
    std::string s;
    s += "File: " + doc.PathName() + "\n";
    s += "Sensor: " + std::to_string(doc.SensorNumber) + "\n";
    s += std::string("Mode: ") + modeName(doc.MeasurementMode) + "\n";
    s += "Records: " + std::to_string(doc.RecordCount) + "\n";
    s += "Start: " + start.toStdString() + "\n";
    return s;
}

// -------------------------------------------------------------- creation

CChildFrame::CChildFrame(CVarnixMVXApp& app, std::unique_ptr<CVarnixMVXDoc> doc, Links links)
    : plat::ui::ChildFrame(129), app_(app), doc_(std::move(doc)), links_(std::move(links)) {
    live_ = links_.link != nullptr;
    seq_ = std::make_unique<WindowSequencer>(app_, *doc_, *this);
    // Once the end of a run has been handled in full.
    seq_->AddRunEndListener([this](RunEnd) {
        if (restFilament_)
            QTimer::singleShot(0, this, [this] { restFilamentNow(); });
    });
    barRouter_ = std::make_unique<BarRouter>(*this);
    commandHost_ = std::make_unique<FrameCommandHost>(*this);
    commands_ = std::make_unique<WindowCommands>(app_, *doc_, live_, *commandHost_);
    modeHost_ = std::make_unique<FrameModeHost>(app_, *this);
    modes_ = std::make_unique<LocalRemote>(app_, *doc_, *seq_, *this, *modeHost_);
    startAutomation();
    if (live_) {
        // An undo that could not be sent when its step ended (the unit's
        // commands were suspended) goes out once they resume.
        auto* retry = new QTimer(this);
        retry->setInterval(200);
        connect(retry, &QTimer::timeout, this, [this] {
            if (closing_ || life_->Closing() || doc_->CommandsSuspendedFlag.load())
                return;
            UnitHolder& holder = Holder(*doc_);
            if (!holder.UndosWaiting())
                return;
            const auto hold = Hold();
            const SensorStep step(Sensor());
            holder.RetryUndos();
        });
        retry->start();
    }
    setObjectName(QStringLiteral("sensorWindow%1").arg(doc_->SensorNumber));
    doc_->AddObserver(this);
}

CChildFrame::~CChildFrame() {
    closing_ = true;
    life_->MarkClosing();
    // Reply processing no longer reaches this window or its view.
    BindAcquisition(*doc_, nullptr, nullptr);
    closeDocument();
    // The view watches the document: it goes first.
    delete content_;
    content_ = nullptr;
    doc_->RemoveObserver(this);
}

bool CChildFrame::OnCreate() {
    RegisterBarStrings();
    addOwnRuleToolBar(DisplayBarTemplate());
    addOwnRuleToolBar(RecipeBarTemplate());
    controlBar_ = AddDialogBar(SensorControlTemplate());
    if (!controlBar_)
        return false;
    controlBar_->Bar()->setWindowTitle("Sensor Control");
    controlBar_->Bar()->setObjectName("Bar103");
    plat::ui::EnableBarDocking(*this, IDD_SENSOR_CONTROL, Qt::TopToolBarArea);
    addOwnRuleToolBar(ToolsBarTemplate());
    addOwnRuleToolBar(ModeBarTemplate());
    if (app_.InspectionFlag)
        createInspectionBars();
    commands_->Install(*this);
    for (int i = 0; i < kLampCount; ++i)
        setLamp(Lamp(i), Lamp(i) == Lamp::Measuring ? 3 : 0);
    if (app_.Profile)
        plat::ui::LoadBarLayout(*this, *app_.Profile, "Settings", "ToolBarState2");
    ShowControlBar(IDR_MODE_BAR, ModeBarWanted(app_));
    // However narrow the window, every button stays in sight.
    plat::ui::KeepBarsInRows(*this);
    installFrameRules();

    OnControlNotify(IDC_FIL, plat::ui::Notification::Clicked, &CChildFrame::OnFilamentCheck);
    OnControlNotify(IDC_MES, plat::ui::Notification::Clicked, &CChildFrame::OnMeasureCheck);
    OnUpdateCommand(IDC_FIL, [this, shownLock = -1](plat::ui::CmdUI& ui) mutable {
        ui.Enable(seq_->FilEnable && live_ && !Holder(*doc_).HeldByServiceWindow() && !closeRunner_.running());
        // A locked program's windows cannot be closed from their system menu.
        const int lock = app_.SettingsLocked ? 1 : 0;
        if (lock != shownLock) {
            plat::ui::EnableSystemClose(this, !lock);
            shownLock = lock;
        }
    });
    OnUpdateCommand(IDC_MES, [this](plat::ui::CmdUI& ui) {
        ui.Enable(seq_->MesEnable && live_ && seq_->RunMayStart() && !closeRunner_.running());
    });
    OnCommand(ID_FILAMENT_ON_OFF, &CChildFrame::OnFilamentOnOff);
    OnCommand(ID_MEASUREMENT_START_STOP, &CChildFrame::OnMeasurementStartStop);
    OnUpdateCommand(ID_FILAMENT_ON_OFF, &CChildFrame::OnUpdateFilamentOnOff);
    OnUpdateCommand(ID_MEASUREMENT_START_STOP, &CChildFrame::OnUpdateMeasurementStartStop);
    // The document's own File Save, Save As and Save As Text; the
    // framework's default (enabled) holds for modes the rules do not name.
    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SAVE_AS_TEXT}) {
        OnCommand(id, [this, id] {
            if (id == ID_FILE_SAVE)
                doc_->OnFileSave();
            else if (id == ID_FILE_SAVE_AS)
                doc_->OnFileSaveAs();
            else
                doc_->OnSaveAsText();
        });
        OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) { ui.Enable(doc_->IsCommandEnabled(id, true)); });
    }
    installSettingCommands();
    InstallLocalRemoteCommands(*this, *modes_, live_);
    // The Mode bar shows the state SetLocalRemote last gave the window.
    OnUpdateCommand(ID_LOCAL_MODE, [this](plat::ui::CmdUI& ui) {
        commands_->UpdateLocalMode(ui);
        ui.SetCheck(modes_->RemoteShown() ? 0 : 1);
    });
    OnUpdateCommand(ID_REMOTE_MODE, [this](plat::ui::CmdUI& ui) {
        commands_->UpdateRemoteMode(ui);
        ui.SetCheck(modes_->RemoteShown() ? 1 : 0);
    });

    // A connected sensor's mode comes with its recipe, after the window opens.
    if (live_ || view::HasGraphView(*doc_)) {
        auto* v = new CVarnixMVXView(doc_.get(), this, this);
        v->setObjectName("graphView");
        content_ = v;
        SetView(v);
        if (live_) {
            acqWindow_ = std::make_unique<FrameAcqWindow>(*this);
            acqView_ = std::make_unique<FrameAcqView>(*this);
            BindAcquisition(*doc_, acqWindow_.get(), acqView_.get());
        }
    } else {
        auto* text = new QPlainTextEdit(this);
        text->setObjectName("summary");
        text->setReadOnly(true);
        text->setPlainText(QString::fromStdString(SummaryOf(*doc_)));
        content_ = text;
        setCentralWidget(text);
    }
    message_ = new QLabel(this);
    message_->setObjectName("messageLine");
    statusBar()->addWidget(message_, 1);
    plat::ui::SetCloseHandler(this, [this] {
        // A close already under way is not asked about again: the window
        // goes when it has ended.
        if (closeRunner_.running())
            return false;
        if (!commands_->AllowClose() || !CanCloseFrame())
            return false;
        closing_ = true;
        life_->MarkClosing();
        return true;
    });
    return true;
}

CChildFrame* CChildFrame::Open(plat::ui::MainFrame& main, CVarnixMVXApp& app, std::unique_ptr<CVarnixMVXDoc> doc,
                               Links links) {
    auto* f = new CChildFrame(app, std::move(doc), std::move(links));
    if (!f->OnCreate()) {
        delete f;
        return nullptr;
    }
    const std::string title = f->live_ ? (f->doc_->Title().empty() ? plat::cformat("Sensor %d", f->Sensor())
                                                                   : f->doc_->Title())
                                       : CaptionOf(*f->doc_);
    f->SetWindowText(title);
    // The main frame gives the window its normal size before it shows it:
    // a size given once it is maximised would shrink it to a corner while
    // it still counts as maximised, its buttons in the menu bar and no
    // caption.
    main.AddChild(f);
    f->keepLeastSize();
    if (!f->live_) {
        // A data file: nothing to switch, nothing to light.
        f->ResetSensorLamps();
        for (Lamp l : {Lamp::Measuring, Lamp::PpError, Lamp::PpWarning, Lamp::TpInterlock, Lamp::TpSetpoint,
                       Lamp::ExtInterlock})
            f->setLamp(l, 3);
    }
    return f;
}

void CChildFrame::Refresh() {
    if (auto* text = qobject_cast<QPlainTextEdit*>(content_))
        text->setPlainText(QString::fromStdString(SummaryOf(*doc_)));
    else if (GraphView())
        doc_->UpdateAllViews();   // drawn again from the records, not copied from the last drawing
    else if (content_)
        content_->update();
}

QSize CChildFrame::NormalSize() const {
    return content_ && content_->objectName() == "graphView" ? QSize(900, 600) : QSize(520, 260);
}

int CChildFrame::Sensor() const { return doc_->SensorNumber; }

sensorconnect::DocCommandOps* CChildFrame::ops() const { return links_.ops ? links_.ops() : nullptr; }

bool CChildFrame::SaveModified() {
    // A close under way has had its question: the program's close does not
    // ask it again.
    if (closeRunner_.running())
        return true;
    saveQuestionWaits_ = false;
    closeRunner_.start(saveQuestion(closeRunner_.context(), true));
    if (!closeRunner_.running())
        return saveAnswer_;
    saveQuestionWaits_ = true;
    return false;
}

void CChildFrame::BeginSaveQuestion() {
    if (closeRunner_.running())
        return;
    saveQuestionWaits_ = false;
    closeRunner_.start(saveQuestion(closeRunner_.context(), false));
}

plat::seq::Task<> CChildFrame::saveQuestion(plat::seq::Context c, bool thenClose) {
    saveAnswer_ = co_await doc_->SaveModifiedSteps(&c);
    // Answered at once: whoever asked goes on with the answer.
    if (!thenClose || !saveAnswer_ || !saveQuestionWaits_)
        co_return;
    // The close the question was asked for was put off while the unit
    // settled: it goes on from here.
    closing_ = true;
    life_->MarkClosing();
    windowCloseWaits_ = true;
    co_await windowClose(c);
}

void CChildFrame::closeEvent(QCloseEvent* e) {
    // Its document's close runs beside the others': the window goes when
    // that close has ended.
    if (closeRunner_.running()) {
        e->ignore();
        return;
    }
    closing_ = true;
    life_->MarkClosing();
    // The document's close waits for its unit (a degas's power steps, a
    // run's settling): those waits are this unit's alone, so the close runs
    // as a sequence and the other windows go on meanwhile. The window goes
    // once the close has ended; a close with nothing to wait for ends here.
    if (live_ && !closed_ && !closeStraight_) {
        closeRunner_.start(windowClose(closeRunner_.context()));
        if (closeRunner_.running()) {
            windowCloseWaits_ = true;
            e->ignore();
            return;
        }
    }
    closeDocument();
    plat::ui::ChildFrame::closeEvent(e);
    // Closed from inside one of its own handlers (a close box or a shut-down
    // handled while an exchange dispatches messages): the window and its
    // document stay until that handler has ended.
    QMdiSubWindow* sub = SubWindow();
    if (e->isAccepted() && sub && sub->testAttribute(Qt::WA_DeleteOnClose) &&
        life_->DeferDeletion([s = QPointer<QMdiSubWindow>(sub)] {
            if (s)
                s->deleteLater();
        }))
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
}

// A live document's close switches the sensor off and disconnects it; the
// window's polling ends first and the sensor's slot is emptied, so nothing
// reaches the document while it goes.
void CChildFrame::closeDocument() {
    if (closed_)
        return;
    closed_ = true;
    beforeDocumentClose();
    if (live_) {
        doc_->OnCloseDocument();
        afterDocumentClose();
    }
}

void CChildFrame::BeginSideBySideClose() {
    if (closed_ || closeRunner_.running())
        return;
    closing_ = true;
    life_->MarkClosing();
    closeRunner_.start(sideBySideClose(closeRunner_.context()));
}

plat::seq::Task<> CChildFrame::sideBySideClose(plat::seq::Context c) {
    closed_ = true;
    beforeDocumentClose();
    if (live_) {
        co_await doc_->CloseDocumentSteps(&c);
        afterDocumentClose();
    }
}

plat::seq::Task<> CChildFrame::windowClose(plat::seq::Context c) {
    co_await sideBySideClose(c);
    // The close event that began this was put off: the window goes now,
    // once this sequence has ended (the window's deletion takes the runner
    // it runs in with it).
    if (windowCloseWaits_)
        QMetaObject::invokeMethod(this, [this] { DestroyWindow(); }, Qt::QueuedConnection);
}

void CChildFrame::beforeDocumentClose() {
    if (live_) {
        // Whatever holds the unit ends first, the close its reason, and puts
        // back what it changed; an undo still waiting for commands to resume
        // is tried one last time.
        UnitHolder& holder = Holder(*doc_);
        holder.Interrupt(UnitEvent::Close);
        holder.FlushUndosAtClose();
        // A Calibration run or a He calibration cut short by the close
        // puts the unit back before the close stops and disconnects it.
        seq_->EndCalibrationRun(acq::CalibrationEnd::Closed);
        seq_->EndHeCalibration(acq::CalibrationEnd::Closed);
        seq_->WindowClosing();
        // Each step's end may wait on an exchange that dispatches: a copy.
        const auto steps = closingSteps_;
        for (const auto& step : steps)
            if (step)
                step();
        if (app_.Profile)
            plat::ui::SaveBarLayout(*this, *app_.Profile, "Settings", "ToolBarState2");
    }
    if (esError_)
        esError_->deleteLater();
    if (esModeless_)
        esModeless_->deleteLater();
    if (semInterlock_)
        semInterlock_->deleteLater();
    if (semAdjStat_)
        semAdjStat_->deleteLater();
    for (QPointer<QWidget>* panel : {&pressureAlarmPanel_, &scanAlarmPanel_, &multiAlarmPanel_})
        if (*panel)
            (*panel)->close();
    CloseProtectMessage();
    if (onClosing)
        onClosing(Sensor());
}

void CChildFrame::afterDocumentClose() {
    // Sensor 1's window takes the Ver.2 board to rest: its values at
    // 0 V, both outputs off, level 0.
    if (Sensor() == 1 && app_.AnaOut2Flag && app_.AnalogOut2Ready)
        SetVer2Status(0, 0, true);
}

void CChildFrame::titleChanged(const std::string& title) { SetWindowText(title); }

// ------------------------------------------------------------ the bar

void CChildFrame::setLamp(Lamp lamp, int state) {
    const QImage img = LampImage(lamp, state);
    if (img.isNull())
        return;   // a state the lamp has no image for changes nothing
    lampStates_[std::size_t(lamp)] = state;
    if (controlBar_)
        controlBar_->SetStaticBitmap(LampControl(lamp), img);
}

bool CChildFrame::FilChecked() const { return controlBar_ && controlBar_->IsDlgButtonChecked(IDC_FIL) == 1; }
bool CChildFrame::MesEnabled() const { return controlBar_ && controlBar_->IsDlgItemEnabled(IDC_MES); }

bool CChildFrame::MesChecked() const { return controlBar_ && controlBar_->IsDlgButtonChecked(IDC_MES) == 1; }

void CChildFrame::CheckFil(bool on) {
    if (controlBar_)
        controlBar_->CheckDlgButton(IDC_FIL, on ? 1 : 0);
}

void CChildFrame::CheckMes(bool on) {
    if (controlBar_)
        controlBar_->CheckDlgButton(IDC_MES, on ? 1 : 0);
}

void CChildFrame::EnableFilamentCheck(bool enable) {
    if (enable && app_.AutoMesFlag && doc_->RemoteModeFlag)
        return;
    seq_->FilEnable = enable;
}

bool CChildFrame::EnableMeasureCheck(bool on) {
    seq_->MesEnable = on;
    return on;
}

void CChildFrame::ResetSensorLamps() {
    seq_->FilEnable = false;
    setLamp(Lamp::Filament, 3);
    setLamp(Lamp::Rf, 3);
    setLamp(Lamp::Sem, 3);
}

void CChildFrame::OnFilamentCheck() { seq_->OnFilamentCheck(FilChecked()); }
void CChildFrame::OnMeasureCheck() { seq_->OnMeasureCheck(MesChecked()); }

void CChildFrame::OnFilamentOnOff() {
    // A switch-on still settling is switched off by a second press.
    if (Sequence(*doc_).FilState || seq_->SwitchingOn())
        seq_->BeginSwitchOff();
    else
        seq_->SwitchFilamentOn(true);
}

void CChildFrame::OnMeasurementStartStop() { seq_->SwitchMeasurement(!seq_->SensorMeasuring()); }

void CChildFrame::OnUpdateFilamentOnOff(plat::ui::CmdUI* ui) {
    if (app_.SettingsLocked) {
        ui->Enable(false);
        return;
    }
    // A service window that has the unit (in a command mode of its own, or
    // sending it settings) keeps its switches as they are until it lets go.
    // A close under way (its save question's stop settling included)
    // takes no more switches: it stops and switches off the unit itself.
    ui->Enable(live_ && doc_->MeasurementMode != kDegas && !doc_->RemoteModeFlag && !seq_->SensorMeasuring() &&
               !WindowState(*doc_).UnitMaintOpen && !Holder(*doc_).HeldByServiceWindow() && !closeRunner_.running());
    ui->SetCheck(Sequence(*doc_).FilState ? 1 : 0);
}

void CChildFrame::OnUpdateMeasurementStartStop(plat::ui::CmdUI* ui) {
    if (app_.SettingsLocked) {
        ui->Enable(false);
        return;
    }
    ui->Enable(live_ && doc_->MeasurementMode != kDegas && !doc_->RemoteModeFlag && Sequence(*doc_).FilState &&
               !WindowState(*doc_).UnitMaintOpen && seq_->RunMayStart() && !closeRunner_.running());
    ui->SetCheck(seq_->SensorMeasuring() ? 1 : 0);
}

// ------------------------------------------------------------ windows

void CChildFrame::ShowChildMessage(const std::string& text) {
    // One message window at a time: a new text replaces the shown one.
    if (plat::ui::IsWindowVisible(childMsg_))
        childMsg_->DestroyWindow();
    childMsg_ = new CDlgChildMsg(this);
    // Nothing in it to act on: the keyboard stays where the operator works.
    childMsg_->setAttribute(Qt::WA_ShowWithoutActivating);
    childMsg_->show();
    childMsg_->SetMessageText(text);
    // The status line shows a copy while the window stands.
    if (message_)
        message_->setText(QString::fromStdString(text));
}

void CChildFrame::CloseChildMessage() {
    if (message_)
        message_->clear();
    if (!plat::ui::IsWindowVisible(childMsg_))
        return;
    childMsg_->DestroyWindow();
    childMsg_ = nullptr;
    // A window going (its close sends the unit's tables) is not drawn again.
    if (closing_)
        return;
    // Nothing of the message may stay on the screen.
    QMdiSubWindow* sub = SubWindow();
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (QWidget* w = active ? active->widget() : this)
        w->repaint();
}

std::string CChildFrame::MessageLine() const { return message_ ? message_->text().toStdString() : std::string(); }

void CChildFrame::CloseErrorStatusWindow() {
    if (esModeless_ && esModeless_->isVisible()) {
        esModeless_->DestroyWindow();
        esModeless_ = nullptr;
    }
}

void CChildFrame::ShowErrorReport(int n, int flags) {
    auto* d = new CDlgEsError(this);
    d->m_bAcknowledged = 0;
    d->m_nSensorNo = n;
    d->m_nErrorFlags = flags;
    d->setObjectName(QStringLiteral("errorReport%1").arg(n));
    if (!d->Create(this, true))
        return;
    d->show();
    d->raise();
    esError_ = d;
}

bool CChildFrame::ErrorReportAcknowledged() { return !esError_ || esError_->m_bAcknowledged; }

void CChildFrame::DestroyErrorReport() {
    if (esError_)
        esError_->DestroyWindow();
    esError_ = nullptr;
}

void CChildFrame::ShowInterlockStatus(int n, int flags) {
    if (!esModeless_) {
        auto* d = new CDlgEsErrorModeless(this);
        d->m_nSensorNo = n;
        d->m_nErrorFlags = flags;
        d->setObjectName(QStringLiteral("interlockStatus%1").arg(n));
        if (!d->Create(this, true))
            return;
        esModeless_ = d;
    }
    esModeless_->m_nSensorNo = n;
    esModeless_->m_nErrorFlags = flags;
    esModeless_->show();
    esModeless_->UpdateStatus();
}

void CChildFrame::ShowSemInterlockMessage(int n) {
    semAcknowledged_ = false;
    auto* d = new SemInterlockMessage(this, semAcknowledged_);
    if (!d->Create(this, true))
        return;
    d->SetWindowText("SEM interlock " + plat::cformat("Sensor%d", n));
    d->show();
    semInterlock_ = d;
}

bool CChildFrame::SemInterlockAcknowledged() { return !semInterlock_ || semAcknowledged_; }

void CChildFrame::DestroySemInterlockMessage() {
    if (semInterlock_)
        semInterlock_->DestroyWindow();
    semInterlock_ = nullptr;
}

void CChildFrame::SetDegasButton(const std::string& caption, bool enabled) {
    if (auto* v = qobject_cast<CVarnixMVXView*>(content_); v && v->ControlsBuilt()) {
        v->SetDlgItemText(view::IDC_DEGAS, caption);
        v->EnableDlgItem(view::IDC_DEGAS, enabled);
    }
}

int CChildFrame::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
    if ((style & 0xFu) == plat::ui::MB_OK) {
        ReportBox(text, caption, style, {});
        return plat::ui::IDOK;
    }
    return plat::ui::MessageBox(text, caption, style);
}

void CChildFrame::MessageBoxAfterTick(const std::string& text, const std::string& caption, unsigned style) {
    // Queued behind the tick (and any other step under way); a window closed
    // meanwhile takes the box with it.
    sensorwindow::PromptGate::Instance().BoxAfterSteps(this, text, caption, style);
}

void CChildFrame::Report(std::function<void()> ask) { sensorwindow::PromptGate::Instance().Ask(this, std::move(ask)); }

void CChildFrame::ReportBox(const std::string& text, const std::string& caption, unsigned style,
                            std::function<void(int answer)> then) {
    sensorwindow::PromptGate::Instance().Box(this, text, caption, style, std::move(then));
}

void CChildFrame::ShowCalibrationEnd(bool success) {
    plat::ui::MessageBeep(0xFFFFFFFFu);
    CDlgCaliEnd dlg(this);
    dlg.m_bSuccess = success ? 1 : 0;
    dlg.DoModal();
}


void CChildFrame::ShowCommError(const std::string& text) {
    MessageBox(text, "Communication error", plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
}

void CChildFrame::StopDegasPower() { seq_->StopDegasPower(); }
void CChildFrame::DegasStarted() { seq_->OnDegasStarted(); }
bool CChildFrame::DegasEnding() { return seq_->DegasEnding(); }

void CChildFrame::Beep() { plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION); }

// ------------------------------------------------------------ timers

bool CChildFrame::SetTimer(int id, int ms) {
    if (closing_)
        return false;
    return plat::ui::MessageTarget::SetTimer(plat::ui::UINT(id), plat::ui::UINT(ms)) != 0;
}

void CChildFrame::KillTimer(int id) { plat::ui::MessageTarget::KillTimer(plat::ui::UINT(id)); }
int CChildFrame::TrendCycleTimeMs() { return acq::TrendCycleTimeMs(*doc_); }

// The automatic sequence switches to the Calibration recipe (state 2, moved
// on to 3 before the switch) and the calibration runs (3).
bool CChildFrame::PlantCalibrationUnderway() {
    const int state = sensorwindow::Automation(*doc_).CalibrationState;
    return state == 2 || state == 3;
}

void CChildFrame::OnTimer(plat::ui::UINT id) {
    if (closing_)
        return;
    const auto hold = Hold();
    const sensorwindow::SensorStep step(live_ ? Sensor() : 0);
    seq_->OnTimer(int(id));
}

// ------------------------------------------------------- the sensor link

bool CChildFrame::RequestSensorData(int n) { return links_.link && links_.link->RequestSensorData(n); }

void CChildFrame::StartSensorMeasurement(int n) {
    if (links_.link)
        links_.link->StartSensorMeasurement(n);
}

void CChildFrame::StopSensorMeasurement(int n) {
    if (links_.link)
        links_.link->StopSensorMeasurement(n);
}

void CChildFrame::StartDegasCommand(int n, int step) {
    if (links_.link)
        links_.link->StartDegasCommand(n, step);
}

void CChildFrame::JoinRequestQueue(int n) {
    if (links_.link)
        links_.link->JoinRequestQueue(n);
}

void CChildFrame::LeaveRequestQueue(int n) {
    if (links_.link)
        links_.link->LeaveRequestQueue(n);
}

bool CChildFrame::BringUnitBack() { return sensorwindow::BringUnitBack(*this); }

int CChildFrame::ReadErrorStatus() {
    auto* o = ops();
    return o ? o->ReadErrorStatus() : kNoValidStatus;
}

bool CChildFrame::SendCommand(const std::string& command, const std::string& operation) {
    auto* o = ops();
    return o && o->SendCommand(command, operation);
}

bool CChildFrame::SendStepCommand(const std::string& command, const std::string& operation, std::string& failureBox) {
    failureBox.clear();
    auto* o = ops();
    return o && o->SendStepCommand(command, operation, failureBox);
}

void CChildFrame::RestFilamentAfterRun() {
    restFilament_ = true;
    if (!doc_->MeasuringFlag.load() && !doc_->StartRequestFlag)
        restFilamentNow();
}

void CChildFrame::restFilamentNow() {
    if (!restFilament_ || closing_ || life_->Closing())
        return;
    restFilament_ = false;
    const CVarnixMVXDoc& d = *doc_;
    if (d.MeasuringFlag.load() || d.StartRequestFlag || d.RemoteModeFlag || d.CommandsSuspendedFlag.load())
        return;
    // A switch-off the unit refused leaves the window showing the sensor
    // off while the unit keeps what it refused to switch off: that goes off
    // too.
    const bool leftOn = (d.FilamentButtonOption[0] && d.FilamentOnFlag.load()) ||
                        (d.FilamentButtonOption[1] && d.RfOnFlag.load());
    if (!Sequence(*doc_).FilState && !leftOn)
        return;
    seq_->SwitchFilamentOff();
}

bool CChildFrame::SetFilament(bool on) {
    auto* o = ops();
    return o && o->SetFilament(on);
}

plat::seq::Task<bool> CChildFrame::AwaitSwitch(plat::seq::Context& c, char part, bool on) {
    auto* o = ops();
    if (!o)
        co_return false;
    co_return co_await o->AwaitSwitch(c, part, on);
}

plat::seq::Task<int> CChildFrame::AwaitErrorStatus(plat::seq::Context& c) {
    auto* o = ops();
    if (!o)
        co_return kNoValidStatus;
    co_return co_await o->AwaitErrorStatus(c);
}

plat::seq::Task<bool> CChildFrame::AwaitCommand(plat::seq::Context& c, std::string command, std::string operation) {
    auto* o = ops();
    if (!o)
        co_return false;
    co_return co_await o->AwaitCommand(c, std::move(command), std::move(operation));
}

plat::seq::Task<int> CChildFrame::AwaitQuery(plat::seq::Context& c, std::string command, int expectedLength) {
    auto* o = ops();
    if (!o)
        co_return 0;
    co_return co_await o->AwaitQuery(c, std::move(command), expectedLength);
}

bool CChildFrame::SetRfPower(bool on) {
    auto* o = ops();
    return o && o->SetRfPower(on);
}

bool CChildFrame::LastCommandAnswered() {
    auto* o = ops();
    return !o || o->LastCommandAnswered();
}

bool CChildFrame::SetSemHighVoltage(bool on) {
    auto* o = ops();
    return o && o->SetSemHighVoltage(on);
}

bool CChildFrame::UnitBack() {
    auto* o = ops();
    return !o || o->UnitBack();
}

plat::seq::Task<bool> CChildFrame::AwaitUnitOutOfDegas(plat::seq::Context& c) {
    auto* o = ops();
    if (!o)
        co_return false;
    co_return co_await o->AwaitUnitOutOfDegas(c);
}

int CChildFrame::QuerySensor(const std::string& command, int expectedLength) {
    auto* o = ops();
    return o ? o->querySensor(command, expectedLength) : 0;
}

void CChildFrame::SetAlarmBit(int n, int bit, bool on) {
    if (links_.link && links_.link->hooks().setAlarmBit)
        links_.link->hooks().setAlarmBit(n, bit, on, 0);
}

void CChildFrame::WriteModeWord(int n, int mode) {
    if (links_.link && links_.link->hooks().writeModeWord)
        links_.link->hooks().writeModeWord(n, mode);
}

void CChildFrame::ClearPressureAlarms(bool scan) {
    if (links_.clearPressureAlarms)
        links_.clearPressureAlarms(scan);
}

void CChildFrame::ClearPlcMeasuredValues(int n) {
    if (links_.clearPlcMeasuredValues)
        links_.clearPlcMeasuredValues(n);
}

void CChildFrame::SetHostLineError(int n) {
    if (links_.hostLineError)
        links_.hostLineError(n);
}

bool CChildFrame::StartMeasurementFiles() { return doc_->StartSplitFiles(); }

bool CChildFrame::SaveMeasurement(SaveKind kind) {
    switch (kind) {
    case SaveKind::Automatic: doc_->AutoSaveMeasurement(); break;
    case SaveKind::ByCommand: return doc_->SaveByCommandUnlessFailed();
    case SaveKind::CloseSplitFiles: doc_->FinishSplitFiles(); break;
    case SaveKind::Keep: break;
    }
    return true;
}

void CChildFrame::SaveMeasurementAsText(bool automatic) {
    const int before = doc_->AutoCsvExport;
    if (automatic)
        doc_->AutoCsvExport = 1;
    if (doc_->MeasurementMode == kScan)
        doc_->SaveScanAsText();
    else if (doc_->MeasurementMode == kTrend)
        doc_->SaveTrendAsText();
    doc_->AutoCsvExport = before;
}

void CChildFrame::RefreshViews() { doc_->UpdateAllViews(); }

void CChildFrame::ShowNewMeasurement() {
    if (CVarnixMVXView* v = GraphView())
        v->FollowNewestRecords();
    RefreshViews();
}

void CChildFrame::ShowRecordSpin(int count) {
    if (CVarnixMVXView* v = GraphView())
        v->ShowRecordSpin(count);
}

void CChildFrame::AppendCommLog(const std::string& text) {
    if (auto* o = ops())
        o->appendCommLog(text);
}

std::int64_t CChildFrame::Now() { return plat::clock().now(); }

// ------------------------------------------------------------ the view

void CChildFrame::SetLamp(view::Lamp lamp, int state) {
    switch (lamp) {
    case view::Lamp::Filament: setLamp(Lamp::Filament, state); break;
    case view::Lamp::Rf: setLamp(Lamp::Rf, state); break;
    case view::Lamp::Sem: setLamp(Lamp::Sem, state); break;
    case view::Lamp::TpInterlock: setLamp(Lamp::TpInterlock, state); break;
    case view::Lamp::PpError: setLamp(Lamp::PpError, state); break;
    case view::Lamp::PpWarning: setLamp(Lamp::PpWarning, state); break;
    case view::Lamp::TpSetpoint: setLamp(Lamp::TpSetpoint, state); break;
    case view::Lamp::ExtInterlock: setLamp(Lamp::ExtInterlock, state); break;
    }
}

void CChildFrame::SetLinkMeasuring(bool on) {
    const int n = Sensor();
    if (n >= 1 && n <= 32 && live_)
        app_.Link[n].Measuring = on ? 1 : 0;
}

bool CChildFrame::SensorConnected(int sensor) {
    return sensor >= 1 && sensor <= 32 && app_.Link[sensor].Connected.load() != 0;
}

bool CChildFrame::SensorMeasuring(int sensor) {
    return sensor >= 1 && sensor <= 32 && app_.Link[sensor].Doc && app_.Link[sensor].Measuring.load() != 0;
}

}  // namespace sensorwindow

namespace sensorwindow {

// ------------------------------------------------------------ the bars

plat::ui::ToolBar* CChildFrame::addOwnRuleToolBar(const plat::ui::ToolBarTemplate& t) {
    toolBars_.push_back(std::make_unique<plat::ui::ToolBar>(this, barRouter_.get(), t));
    plat::ui::ToolBar* b = toolBars_.back().get();
    b->Bar()->setObjectName(QStringLiteral("Bar%1").arg(t.id));
    plat::ui::EnableBarDocking(*this, t.id, Qt::AllToolBarAreas);
    b->UpdateButtons();
    return b;
}

void CChildFrame::HideAllBars() {
    for (int id : {IDR_DISPLAY_BAR, IDR_RECIPE_BAR, IDD_SENSOR_CONTROL, IDR_TOOLS_BAR, IDR_MODE_BAR,
                   IDR_INSPECTION_BAR, IDD_INSPECTION_BAR})
        ShowControlBar(id, false);
}

void CChildFrame::ShowAllBars() {
    if (KeepsBarsHidden(app_, *doc_))
        return;
    for (int id : {IDR_DISPLAY_BAR, IDR_RECIPE_BAR, IDD_SENSOR_CONTROL, IDR_TOOLS_BAR})
        ShowControlBar(id, true);
    if (ModeBarWanted(app_))
        ShowControlBar(IDR_MODE_BAR, true);
    // Absent without the inspection program.
    ShowControlBar(IDR_INSPECTION_BAR, true);
    ShowControlBar(IDD_INSPECTION_BAR, true);
}

void CChildFrame::SetGraphOnlyPlacement(bool placed) {
    statusBar()->setVisible(!placed);
    // One pixel overrides what the bars, view and status line ask for;
    // none lets them count again.
    setMinimumSize(placed ? QSize(1, 1) : QSize(0, 0));
    keepLeastSize();
}

void CChildFrame::CheckYAxisScaleButtons(int log) {
    if (plat::ui::ToolBar* b = FindToolBar(IDR_DISPLAY_BAR)) {
        b->SetChecked(ID_Y_AXIS_LINEAR, log == 0);
        b->SetChecked(ID_Y_AXIS_LOG, log != 0);
    }
}

void CChildFrame::CheckModeButton(int mode) {
    const int id = ModeButtonOf(mode);
    if (plat::ui::ToolBar* b = FindToolBar(IDR_RECIPE_BAR); b && id)
        b->SetChecked(id, true);
}

CVarnixMVXView* CChildFrame::GraphView() const { return qobject_cast<CVarnixMVXView*>(content_); }

// ------------------------------------------------------------ inspection

void CChildFrame::createInspectionBars() {
    RegisterInspectionStrings();
    addOwnRuleToolBar(InspectionToolBarTemplate());
    inspectionBar_ = AddDialogBar(InspectionBarTemplate());
    if (inspectionBar_) {
        inspectionBar_->Bar()->setWindowTitle("Inspection");
        inspectionBar_->Bar()->setObjectName(QStringLiteral("Bar%1").arg(IDD_INSPECTION_BAR));
        plat::ui::EnableBarDocking(*this, IDD_INSPECTION_BAR, Qt::TopToolBarArea);
        inspectionBar_->EnableDlgItem(IDC_ACCESS_ID, false);
    }
    OnCommand(IDC_ACCESS_CHECK, &CChildFrame::OnAccessCheck);
    seq_->AfterTick = [this] { UpdateAccessControls(); };
}

bool CChildFrame::AccessChecked() const {
    return inspectionBar_ && inspectionBar_->IsDlgButtonChecked(IDC_ACCESS_CHECK) == 1;
}

std::string CChildFrame::AccessIdText() const {
    return inspectionBar_ ? inspectionBar_->GetDlgItemText(IDC_ACCESS_ID) : std::string();
}

void CChildFrame::OnAccessCheck() {
    if (inspectionBar_)
        inspectionBar_->EnableDlgItem(IDC_ACCESS_ID, AccessChecked());
}

void CChildFrame::UpdateAccessControls() {
    if (!inspectionBar_)
        return;
    const bool free = AccessControlsFree(inspection_);
    inspectionBar_->EnableDlgItem(IDC_ACCESS_CHECK, free);
    inspectionBar_->EnableDlgItem(IDC_ACCESS_ID, free && AccessChecked());
}

}  // namespace sensorwindow
