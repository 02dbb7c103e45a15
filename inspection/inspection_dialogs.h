#pragma once
// The inspection program's windows: the set-up dialogs of the steps (one
// table-driven class for the recipe-slot family), the ZB and PARAMETER
// set-ups, the countdown between measurements, the parameter result list and
// the RF panel.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/sequence.h"
#include "sensorwindow/inspection_state.h"

class CVarnixMVXApp;

namespace inspection {

struct Countdown;

inline constexpr int IDC_SAVE_ONLY = 2437;

// The recipe-slot set-up dialogs of a section (sensor kind picks the SENS
// dialog). The values are the section's keys; OK checks each (enabled)
// slot's recipe: its mode, automatic save and a specified end time.
class CDlgInspectSetup : public plat::ui::Dialog {
    Q_OBJECT
public:
    CDlgInspectSetup(CVarnixMVXApp& app, const std::string& section, int sensorKind, QWidget* parent = nullptr);

    sensorwindow::InspectSection values;
    int sensorNumber = 0;
    int saveOnly = 0;
    // Runs the recipe selection of the window's sensor (current slot in,
    // the chosen slot out, -1: none).
    std::function<int(int current)> pickRecipe;

    // The first failing OK check of the values (empty: all pass).
    std::string CheckSlots() const;
    // The text of a slot's label ("No.%d : %s", empty when none shown).
    std::string SlotLabel(int slot) const;
    void OnPick(int slot);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    void OnOK() override;

private:
    CVarnixMVXApp& app_;
    std::string section_;
    int kind_;
    int spec_;
    void showLabels();
};

// ZB: m/z 2..10 and VS 100..120.
class CDlgInspectZB : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgInspectZB(QWidget* parent = nullptr);
    std::string mz, vs;
    int saveOnly = 0;
    // The refusal of the two texts (empty: accepted).
    static std::string Check(const std::string& mz, const std::string& vs);

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    void OnOK() override;
};

class CDlgInspectParameter : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgInspectParameter(QWidget* parent = nullptr);
    std::string text;
    int saveOnly = 0;

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// The countdown between two measurements: Escape and the close box do
// nothing; button 1 stops the step, button 3 adds another wait.
class CDlgInspectNextMessage : public plat::ui::Dialog {
    Q_OBJECT
public:
    CDlgInspectNextMessage(Countdown& c, QWidget* parent);
    void Refresh();
    void OnStop();
    void OnMore();
    void OnCancel() override {}

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    Countdown& c_;
};

// The parameter result list (no parent); closing it runs onClosed.
class CDlgInspectParaResult : public plat::ui::Dialog {
    Q_OBJECT
public:
    CDlgInspectParaResult();
    void SetLines(const std::vector<std::string>& lines);
    std::vector<std::string> Lines() const;
    std::function<void()> onClosed;
    void OnCancel() override;
};

// The RF panel: six RF values, one on at a time.
class CDlgInspectMach : public plat::ui::Dialog {
    Q_OBJECT
public:
    // False when the unit refused the command or did not answer (its box
    // is the link's own).
    using Send = std::function<bool(const std::string& command)>;
    CDlgInspectMach(int sensor, Send send, QWidget* parent);
    static constexpr int kValues[6] = {2000, 4000, 8000, 1500, 3000, 6000};
    // Switches value i (0..5) on or off: "R1", then 100 ms later the value;
    // "RF0", then 100 ms later "R0". The pause is awaited (the window thread
    // serves the other sensors meanwhile); no click is taken until the
    // switch has ended. A switch the unit refuses changes nothing the panel
    // shows: a refused "R1" left RF off, a refused value is taken back with
    // "R0", and a refused "RF0" or "R0" leaves the value shown on (the
    // operator may switch it off again).
    void OnButton(int i);
    // Whatever ends the panel ends a switch under way where it waits: its
    // next command would reach a unit the panel no longer holds.
    void CancelSwitch() { switching_.cancel(); }
    // An RF value is going on (true: its undo is noted before the first
    // command, so that whatever ends the panel meanwhile switches it off),
    // or went off and nothing of it is left on at the unit (false).
    std::function<void(bool on)> onRf;
    std::function<void()> onClosed;
    void OnCancel() override;

private:
    // The buttons and the ON marks as the values stand: with one value on,
    // only its button, and no Close.
    void showStates();
    plat::seq::Task<> switchValue(plat::seq::Context c, int i);
    int sensor_;
    Send send_;
    int states_[6] = {};
    // The switch under way; cancelled with the panel.
    plat::seq::Runner switching_;
};

// Messages of the OK checks: "レシピ" + slot digit + "：" for numbered dialogs.
std::string SlotPrefix(int slot, bool plainFiveSix);

}  // namespace inspection
