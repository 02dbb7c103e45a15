#pragma once
// Resolution adjustment of one sensor: the control unit's ten-point table of
// mass numbers (OU) and resolution settings (OD, 80..255). The window edits
// the table, sends it, reads the unit's settings back, saves it as a text
// file and keeps the masses in the inspection settings ("Inspect%d.INI",
// section [RESOLUTION]). Modeless, one per sensor window.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calibration/unit_maintenance.h"
#include "platform/core/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/sequence.h"

namespace calib {

inline constexpr int IDD_RESOLUTION = 434;
inline constexpr int IDC_OU_FIRST = 2645, IDC_OD_FIRST = 2655;
inline constexpr int IDC_RES_SEND = 1029, IDC_RES_READ = 1030, IDC_RES_SAVE = 2437;
inline constexpr int kResolutionPoints = 10;
inline constexpr const char* kResolutionSection = "RESOLUTION";

struct ResolutionTable {
    std::array<int, kResolutionPoints> ou{2, 50, 80, 110, 140, 170, 210, 240, 270, 300};
    std::array<int, kResolutionPoints> od{128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
};

// The first failed check's message, empty when the table passes: OU 0..999,
// OU not decreasing, OD 80..255 (a four-digit OU would break the command).
std::string ValidateResolution(const ResolutionTable& t);
// "OU%02d%03dOD%03d" of point k (0-based).
std::string ResolutionCommand(const ResolutionTable& t, int k);
// The text file: the ten commands, each ending in LF.
std::string ResolutionFileText(const ResolutionTable& t);
// The 100 settings of a "DP4k" reply (masses 100(k-1)+1 ..): value j of line
// g at 27 + 52g + 5j, three digits each. None when the reply is shorter than
// 543 characters before its sum or a field is not three digits.
std::optional<std::array<int, 100>> ParseResolutionPage(const std::string& reply);
// [RESOLUTION] of the settings file with the defaults ("0D01".. for OD).
ResolutionTable ReadResolutionSettings(const std::string& iniPath);
// "<SavePath><model>_%04d%02d%02d_%02d%02d%02d_分解能.txt".
std::string ProposedResolutionFile(const std::string& folder, const std::string& model, const plat::LocalTime& t);

// What the operator is told of a Send cut short after `sent` points.
std::string ResolutionSendCutText(int sent);

class CDlgResolution : public plat::ui::Dialog {
public:
    // `settingsPath` is the program folder's "Inspect%d.INI" of the sensor's
    // type; `onClosed` clears the sensor window's resolution-window flag.
    CDlgResolution(UnitServiceLink& link, std::string settingsPath, QWidget* parent,
                   std::function<void()> onClosed = {});

    ResolutionTable m_Table;
    int m_nSensor = 0;
    const std::string& SettingsPath() const { return settingsPath_; }

    void OnSend();
    void OnRead();
    // A Send or a Read is under way.
    bool Exchanging() const { return exchange_.running(); }
    void OnSave();
    void OnCancel() override;
    void OnOK() override {}

protected:
    bool OnInitDialog() override;

private:
    // Reads the fields; false (with the box naming the first field that is
    // no whole number, the table unchanged) when one is not.
    bool readFields();
    void showFields();
    bool validate();

    // What a Send has done, and whether an event ended it first.
    struct SendProgress {
        bool cut = false;
        int sent = 0;
        bool ending = false;   // the Send ends itself: it tells the operator
    };
    plat::seq::Task<> send(plat::seq::Context c, std::shared_ptr<SendProgress> progress);
    plat::seq::Task<> read(plat::seq::Context c, std::shared_ptr<bool> cut);

    UnitServiceLink& link_;
    std::string settingsPath_;
    std::function<void()> onClosed_;
    // The Send or the Read under way; last, so that it goes before what it
    // uses. The context is taken by value: the runner's own makes way for
    // the next sequence.
    plat::seq::Runner exchange_;
};

}  // namespace calib

using calib::CDlgResolution;
