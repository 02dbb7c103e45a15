#pragma once
// The document's view of the application object: settings, names and flags
// of CVarnixMVXApp, and the inspection texts of "Inspect%d.INI".
#include <functional>
#include <optional>

#include "document/doc_services.h"

namespace doc {

class AppDocHost final : public DocHost {
public:
    // The sensor window supplies the state of its inspection steps when it
    // has any (state and sub-step or entry number of a section).
    using InspectionProbe = std::function<int(int sensor, const std::string& section, bool subStep)>;
    void setInspectionProbe(InspectionProbe probe) { probe_ = std::move(probe); }
    // The texts of a sensor window's inspection settings as its set-ups
    // left them; none when the sensor has no window. The shared file is
    // rewritten by every sensor of the type, so a window's own copy holds.
    using InspectionTextProbe =
        std::function<std::optional<std::string>(int sensor, const std::string& section, const std::string& key)>;
    void setInspectionTextProbe(InspectionTextProbe probe) { textProbe_ = std::move(probe); }

    std::string dataSaveFolder(int sensor) override;
    std::string chamberName(int sensor) override;
    std::string equipmentName(int sensor) override;
    bool multiAlarmFlag() override;
    int gaugeKind(int sensor) override;
    bool isPlcRemoteMeasurement(int sensor) override;
    bool isTolimarRemoteMeasurement(int sensor) override;
    bool plcRemoteMeasurementOf(const CVarnixMVXDoc& doc, int sensor) override;
    bool tolimarRemoteMeasurementOf(const CVarnixMVXDoc& doc, int sensor) override;
    bool graphOnlyLayout() override;
    bool settingsLocked() override;
    bool autoMesFlag() override;
    bool commLogEnabled() override;
    bool hostComEnabled() override;
    int communicationType() override;
    void setFileLoadedNotice(int value) override { fileLoadedNotice_ = value; }
    void addRecentFile(const std::string& path) override;
    void clearDocumentPointer(int sensor) override;
    int inspectionState(int sensor, const std::string& section) override;
    int inspectionSubStep(int sensor, const std::string& section) override;
    std::string inspectionText(int sensor, int sensorType, const std::string& section,
                               const std::string& key) override;
    bool frameBarsShown() override { return barsShown ? barsShown() : true; }
    void followFrameBars(bool shown) override {
        if (applyBars) applyBars(shown);
    }

    int fileLoadedNotice() const { return fileLoadedNotice_; }
    // Recent-file entries added by the document (the main frame shows them).
    std::function<void(const std::string&)> onRecentFile;
    // The main frame's bar state and its Show All Bars / Hide All Bars
    // commands for a new sensor window (installed with the main frame).
    std::function<bool()> barsShown;
    std::function<void(bool shown)> applyBars;

private:
    InspectionProbe probe_;
    InspectionTextProbe textProbe_;
    int fileLoadedNotice_ = 0;
};

// The host shared by every document of the program.
AppDocHost& appDocHost();

}  // namespace doc
