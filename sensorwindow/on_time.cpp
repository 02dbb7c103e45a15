#include "sensorwindow/on_time.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/sequencer.h"

namespace sensorwindow {

std::optional<int> OnTimeReader::readHours(int n, const char* command) {
    // A unit whose link was lost is not asked: each read would try it in
    // vain and report the lost link once more.
    if (doc_.CommandsSuspendedFlag.load())
        return std::nullopt;
    std::string reply;
    const bool ok = host_.ExchangeCommand(command, reply);
    if (host_.Gone())
        return std::nullopt;
    const std::optional<int> hours = ok ? OnTimeHours(reply) : std::nullopt;
    if (!hours)
        host_.SetAlarmBit(n, kPlcCommError, true);
    return hours;
}

const char* FilamentHoursKey(int filament) {
    return filament == 0 ? "Filament1ONIntegralTime" : "Filament2ONIntegralTime";
}

OnTimeReader::OnTimeReader(CVarnixMVXApp& app, CVarnixMVXDoc& doc, OnTimeHost& host)
    : app_(app), doc_(doc), host_(host) {}

int OnTimeReader::sensor() const { return doc_.SensorNumber; }

void OnTimeReader::ReadFilamentOnTime() {
    const int n = sensor();
    const int filament = doc_.FilamentSelect;
    if (n < 1 || n > 32 || (filament != 0 && filament != 1))
        return;
    const std::optional<int> hours = readHours(n, filament == 0 ? "LF1" : "LF2");
    if (!hours)
        return;
    const int h = *hours;
    std::atomic<int>& kept = filament == 0 ? app_.Link[n].Fil1OnHours : app_.Link[n].Fil2OnHours;
    if (h != kept.load()) {
        kept = h;
        host_.WriteProfileInt(n, FilamentHoursKey(filament), h);
    }
    const auto& st = doc_.Extension<sensorconnect::ConnectDocState>();
    const int limit = filament == 0 ? st.Fil1TimeAlarm : st.Fil2TimeAlarm;
    if (limit == 0)
        return;
    if (h >= limit && FilamentUsageState == 0) {
        FilamentUsageState = 1;
        host_.SetAlarmBit(n, kPlcFilamentUsage, true);
    } else if (h < limit && FilamentUsageState == 1) {
        FilamentUsageState = 0;
        host_.SetAlarmBit(n, kPlcFilamentUsage, false);
    }
}

// The SEM counter comes in the same form. A reply whose hour field is not
// five digits is a failed read, as for the filaments: read as a number it
// would raise or clear the usage bit on a damaged reply.
void OnTimeReader::ReadSemOnTime() {
    const int n = sensor();
    if (n < 1 || n > 32)
        return;
    const std::optional<int> hours = readHours(n, "LS");
    if (!hours)
        return;
    const int h = *hours;
    const int limit = doc_.Extension<sensorconnect::ConnectDocState>().SemTimeAlarm;
    if (limit == 0)
        return;
    if (h >= limit && SemUsageState == 0) {
        SemUsageState = 1;
        host_.SetAlarmBit(n, kPlcSemUsage, true);
    } else if (h < limit && SemUsageState == 1) {
        SemUsageState = 0;
        host_.SetAlarmBit(n, kPlcSemUsage, false);
    }
}

void OnTimeReader::ForgetUsageStates() {
    FilamentUsageState = 0;
    SemUsageState = 0;
    LastFilamentRead = 0;
    LastSemRead = 0;
}

void OnTimeReader::serveReset(int filament) {
    SensorLinkState& st = app_.Link[sensor()];
    std::atomic<int>& request = filament == 0 ? st.Fil1ResetRequest : st.Fil2ResetRequest;
    std::atomic<int>& done = filament == 0 ? st.Fil1ResetDone : st.Fil2ResetDone;
    bool& armed = filament == 0 ? Fil1ResetArmed : Fil2ResetArmed;
    const int word = request.load();
    if (word == 1 && armed) {
        const bool sent = filament == 0 ? host_.SendCommand("FR1", "FIL1 点灯積算時間のリセット")
                                        : host_.SendCommand("FR2", "FIL2 点灯積算時間のリセット");
        if (host_.Gone())
            return;
        if (sent) {
            ReadFilamentOnTime();
            if (host_.Gone())
                return;
            done = 1;
            armed = false;
        }
    } else if (word == 0) {
        done = 0;
        armed = true;
    }
}

void OnTimeReader::Tick() {
    const int n = sensor();
    if (n < 1 || n > 32)
        return;
    // A reset the plant already saw done is not served again by a new
    // window. The reader is made with the window, before the connect gives
    // the document its sensor: the first tick knows whose answers to read.
    if (!resetsArmedFromLink_) {
        Fil1ResetArmed = app_.Link[n].Fil1ResetDone.load() == 0;
        Fil2ResetArmed = app_.Link[n].Fil2ResetDone.load() == 0;
        resetsArmedFromLink_ = true;
    }
    const std::int64_t now = host_.Now();
    // Nothing is read or reset while the link is lost; the reads are due
    // again once it is back.
    if (doc_.CommandsSuspendedFlag.load())
        return;
    if (doc_.FilamentOnFlag.load()) {
        if (now - LastFilamentRead > kOnTimeReadInterval) {
            ReadFilamentOnTime();
            if (host_.Gone())
                return;
            LastFilamentRead = now;
        }
        serveReset(0);
        if (host_.Gone())
            return;
        serveReset(1);
        if (host_.Gone())
            return;
    }
    if (doc_.SemOnFlag.load() && now - LastSemRead > kOnTimeReadInterval) {
        ReadSemOnTime();
        if (host_.Gone())
            return;
        LastSemRead = now;
    }
}

}  // namespace sensorwindow
