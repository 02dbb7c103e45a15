/*
 * Carries the measured values, alarms and status of the sensors to the plant's PLC through a
 * library loaded at run time, and reads the plant's inputs back. Output words pass through
 * writeWord: straight to the library in word mode, otherwise into a row per sensor that the poll
 * thread sends as one block. On the GUI thread a clear waits in a queue per sensor, and later
 * writes line up behind it to keep their order. Worker threads read the published sensor states
 * instead of documents. Stop runs the waiting clears, joins the threads and then closes the
 * library.
 */
#include "plant/plc_interface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "app/varnix_app.h"
#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/ui/messages.h"

using plant::PlcAlarmCondition;
using plant::PlcDocView;
using plant::kImageRowWords;
using plant::kPlcSensors;

namespace {

constexpr int kModeScan = 1, kModeTrend = 2;
constexpr char kDevice = 'D';

std::string trimRight(std::string s) {
    // The cast matters: isspace is undefined for a negative char, which a byte above 0x7F can be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// A plain pointer without ownership, atomic so that threads can ask for the link while it is being
// set or taken back.
std::atomic<CPLCinterface*> g_link{nullptr};

}  // namespace

CPLCinterface* ThePlcLink() { return g_link.load(); }
void SetThePlcLink(CPLCinterface* link) { g_link = link; }

CPLCinterface::CPLCinterface(CVarnixMVXApp& app, plcimage::KavletBinder* binder)
    : app_(app), binder_(binder ? binder : &linked_) {}

CPLCinterface::~CPLCinterface() {
    Stop();
    // Timer callbacks may still be pending in the event loop. They hold a weak reference to this
    // token, find it expired and leave the destroyed object alone.
    alive_.reset();
}

// ------------------------------------------------------------------ settings

bool CPLCinterface::WordMode() const { return app_.VirtualFlag || app_.CCLinkFlg; }
// The upper limit is the row width, which keeps sendBlock's copy inside its array; a setting of 0
// still gives one word.
int CPLCinterface::OutputWords() const { return std::clamp(app_.OutputWordSizeOfSensor, 1, kImageRowWords); }
int CPLCinterface::ScanChannels() const { return std::clamp(app_.ScanModePLC_ChannelMax, 1, 300); }
// 0 is allowed here and means that no calculated value is written at all.
int CPLCinterface::CalcWords() const { return std::clamp(app_.NumberOfCalcToHost, 0, 100); }

// The poll thread reads map_ without a lock, so the map has to be complete before that thread is
// started. Both ways of starting call this first.
void CPLCinterface::ReadAddressMap() {
    plat::IniDocument ini = plat::IniDocument::load(plant::AddressFilePath(app_.ProgramFolder));
    map_ = plant::ReadAddressMap(ini, app_.PlcFlag && app_.ClusterFlag);
}

// ------------------------------------------------------------------ gates

bool CPLCinterface::gateLink() const {
    // The gates differ in which host settings count, but each of them also needs the open flag.
    // Until start-up sets it, and after Stop, the gated methods do nothing.
    return (app_.PlcFlag || app_.TolimarFlag || app_.CCLinkFlg) && m_bOpen.load();
}
bool CPLCinterface::remoteMeasurement(int n) const {
    // Uses the published copies rather than the document, so a worker thread may ask too. The
    // answer is as old as the last PublishSensorState.
    const SensorLinkState& s = app_.Link[std::size_t(n)];
    if (!s.PlcDocPresent.load() || !s.PlcStartedRemotely.load())
        return false;
    int mode = s.PlcMode.load();
    if ((app_.PlcFlag || app_.CCLinkFlg) && (mode == kModeScan || mode == kModeTrend))
        return true;
    // With TolimarFlag alone only a Trend counts: a remotely started Scan gives false here but
    // true under PlcFlag or CCLinkFlg.
    return app_.TolimarFlag && mode == kModeTrend;
}
// CCLinkFlg opens this gate whoever started the measurement, and even without a document.
bool CPLCinterface::gateRemote(int n) const { return (remoteMeasurement(n) || app_.CCLinkFlg) && m_bOpen.load(); }
bool CPLCinterface::gateInput() const { return (app_.PlcFlag || app_.AutoStartFlag) && m_bOpen.load(); }
bool CPLCinterface::gateLot() const { return (app_.PlcFlag || app_.CCLinkFlg) && m_bOpen.load(); }
// Selects the second bit order of ComposeAlarmWord. CCLinkFlg alone does not select it, even in a
// Trend.
bool CPLCinterface::stepScheme(int mode) const { return (app_.PlcFlag || app_.TolimarFlag) && mode == kModeTrend; }

void CPLCinterface::PublishSensorState(int n) {
    if (!validSensor(n))
        return;
    SensorLinkState& s = app_.Link[std::size_t(n)];
    // The document is asked for anew at each call and not kept. Without a hook or a document the
    // whole state is published as 0.
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    s.PlcMode = d ? d->MeasurementMode() : 0;
    s.PlcRemote = d && d->RemoteOperation() ? 1 : 0;
    s.PlcStartedRemotely = d && d->StartedRemotely() ? 1 : 0;
    s.PlcCommType = d && d->CommunicationTypeFlag() ? 1 : 0;
    s.PlcFilamentOn = d && d->FilamentOn() ? 1 : 0;
    s.PlcErrorStop = d && d->StoppedOnSensorError() ? 1 : 0;
    // Written last: when a document appears, a thread that reads 1 here finds the other fields
    // already filled.
    s.PlcDocPresent = d ? 1 : 0;
}

void CPLCinterface::PublishAllSensorStates() {
    for (int n = 1; n <= kPlcSensors; ++n)
        PublishSensorState(n);
}

// ------------------------------------------------------------------ words

void CPLCinterface::putData(int address, int value) {
    // Address 0 marks a word the plant has not assigned, so callers may pass it freely. The mask
    // keeps 16 bits: -1 goes out as 65535.
    if (address != 0 && entries_.PutData)
        entries_.PutData(kDevice, address, value & 0xFFFF);
}

std::uint16_t CPLCinterface::getData(int address) {
    // An unassigned word reads as 0 and cannot be told from a real 0. Callers for whom the
    // difference matters test the address first.
    if (address == 0 || !entries_.GetData)
        return 0;
    return std::uint16_t(entries_.GetData(kDevice, address) & 0xFFFF);
}

void CPLCinterface::storeImage(int n, int address, int value) {
    if (address == 0)
        return;
    // The position in the row is the distance from the sensor's base: with base 1000, address 1025
    // lands in element 25. The wide type keeps the subtraction from overflowing on odd addresses.
    long long index = (long long)address - map_.of(n).BaseAddress;
    if (index < 0 || index >= kImageRowWords)
        return;  // no place in the row
    image_[idx(n)][std::size_t(index)].store(value & 0xFFFF);
}

void CPLCinterface::writeWord(int n, int address, int value) {
    // In word mode the plant has the word when this returns; in image mode it leaves with the
    // row's next block.
    if (WordMode())
        putData(address, value);
    else
        storeImage(n, address, value);
}

int CPLCinterface::StatusWord(int n) const {
    // The same lock covers the changes made by SetAlarmBit and restOutputs, which may come from
    // other threads.
    std::lock_guard lock(statusLock_);
    return m_nStatusWord[idx(n)];
}

int CPLCinterface::ComposeAlarmWord(unsigned levels, int selector, bool step) {
    // Bit l of `levels` is alarm level l. With levels 0 and 1 set and selector 0, the plain order
    // gives b0 = b1 = 1, word 3. The step order moves level 2 to bit 0 and levels 0 and 1 to bits
    // 1 and 2, word 6.
    auto level = [&](int l) { return (levels >> l) & 1u; };
    // bit 0 and 3 carry the errors, bits 1 and 2 the warnings
    unsigned b0 = step ? level(2) : level(0);
    unsigned b1 = step ? level(0) : level(1);
    unsigned b2 = step ? level(1) : level(2);
    unsigned b3 = level(3);
    // Selector 0 passes both kinds, 1 the errors, 2 the warnings; another value gives word 0. In
    // the step example above, selector 1 gives 0 and selector 2 gives 6.
    bool errors = selector == 0 || selector == 1;
    bool warnings = selector == 0 || selector == 2;
    unsigned w = 0;
    if (errors)
        w |= b0 | (b3 << 3);
    if (warnings)
        w |= (b1 << 1) | (b2 << 2);
    return int(w);
}

std::uint16_t CPLCinterface::ReadCalibStart(int n) {
    // A closed gate, a bad sensor number and an unassigned address all read as 0, so the caller
    // sees no request.
    return validSensor(n) && gateInput() ? getData(map_.of(n).CalibStartAddress) : 0;
}
std::uint16_t CPLCinterface::ReadIdleProcess(int n) {
    return validSensor(n) && gateInput() ? getData(map_.of(n).IdleProcessAddress) : 0;
}
std::uint16_t CPLCinterface::ReadDischarge(int n) {
    return validSensor(n) && gateInput() ? getData(map_.of(n).DischargeAddress) : 0;
}

void CPLCinterface::WriteCalibStatus(int n, int value) {
    // On the GUI thread a write asked for while a clear is waiting must come after it, or the
    // clear could wipe the newer value. The call is then queued with copies of its arguments and
    // made again when its turn comes. The other writers below begin the same way.
    if (queuedBehindClear(n, [=, this] { WriteCalibStatus(n, value); }))
        return;
    if (validSensor(n) && m_bOpen.load())
        writeWord(n, map_.of(n).CalibStatusAddress, value);
}

void CPLCinterface::WriteDegasComplete(int n, int value) {
    if (queuedBehindClear(n, [=, this] { WriteDegasComplete(n, value); }))
        return;
    if (!validSensor(n) || !m_bOpen.load())
        return;
    // Word mode knows just 0 and 1 here: a value of 2 goes out as 1, while image mode stores it
    // unchanged.
    if (WordMode())
        value = value != 0 ? 1 : 0;
    writeWord(n, map_.of(n).DegasCompAddress, value);
}

void CPLCinterface::WriteModeWord(int n, int mode) {
    if (queuedBehindClear(n, [=, this] { WriteModeWord(n, mode); }))
        return;
    if (!validSensor(n) || !gateRemote(n))
        return;
    const SensorLinkState& s = app_.Link[std::size_t(n)];
    // The plant sees the mode number only for a document in Remote or with the communication flag
    // set; otherwise the word is written as 0, not left as it was.
    bool remote = s.PlcDocPresent.load() && (s.PlcRemote.load() || s.PlcCommType.load());
    writeWord(n, map_.of(n).ModeAddress, remote ? mode : 0);
}

void CPLCinterface::WriteRecipeUnit(int n) {
    if (queuedBehindClear(n, [=, this] { WriteRecipeUnit(n); }))
        return;
    if (!validSensor(n))
        return;
    // The gate reads the published state, so this is refreshed first. Otherwise a measurement that
    // has just been started would be judged by the state before it.
    PublishSensorState(n);
    if (!gateRemote(n) || map_.of(n).RcpUnitAddress == 0)
        return;
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    if (!d || (d->MeasurementMode() != kModeScan && d->MeasurementMode() != kModeTrend))
        return;
    int unit = d->RecipeUnit();
    // The word is the reverse of the recipe's number: unit 0 is sent as 1 and unit 1 as 0. For
    // other units nothing is written and the word keeps its last value.
    if (unit == 0 || unit == 1)
        writeWord(n, map_.of(n).RcpUnitAddress, unit == 0 ? 1 : 0);
}

namespace {
// The word address of alarm row 1..22, 0 when the row has none.
int alarmRowAddress(const plant::PlcSensorAddresses& a, int row) {
    if (row >= 1 && row <= 20)
        return a.SPAlarmAddress ? a.SPAlarmAddress + row - 1 : 0;
    // Rows 21 and 22 are the alarms of the two ratios. They follow the two ratio values, so row 21
    // is PPRatioAddress + 2 and row 22 is PPRatioAddress + 3.
    if (row == 21 || row == 22)
        return a.PPRatioAddress ? a.PPRatioAddress + row - 19 : 0;
    return 0;
}
// Packs the four levels into bits 0 to 3, the form ComposeAlarmWord expects: levels 0 and 3 give
// 9.
unsigned levelsOf(const PlcDocView& d, PlcAlarmCondition c, int row) {
    unsigned v = 0;
    for (int l = 0; l < 4; ++l)
        if (d.AlarmLevel(c, row, l))
            v |= 1u << l;
    return v;
}
}  // namespace

void CPLCinterface::WriteChannelAlarm(int n, int row, int selector) {
    if (queuedBehindClear(n, [=, this] { WriteChannelAlarm(n, row, selector); }))
        return;
    if (!validSensor(n))
        return;
    PublishSensorState(n);
    int address = alarmRowAddress(map_.of(n), row);
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    if (!gateRemote(n) || address == 0 || !d)
        return;
    // Takes the Single condition's table alone; Idle, Process and end of step go out through
    // WriteChannelStatusBits, which uses the same address.
    writeWord(n, address,
              ComposeAlarmWord(levelsOf(*d, PlcAlarmCondition::Single, row), selector, stepScheme(d->MeasurementMode())));
}

void CPLCinterface::WriteChannelStatusBits(int n, int row) {
    if (queuedBehindClear(n, [=, this] { WriteChannelStatusBits(n, row); }))
        return;
    if (!validSensor(n) || !m_bOpen.load())
        return;
    int address = alarmRowAddress(map_.of(n), row);
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    if (address == 0 || !d)
        return;
    // The plant's own word chooses the table. It also reads as 0 when the input gate is closed,
    // and Idle is taken then.
    PlcAlarmCondition first = ReadIdleProcess(n) != 0 ? PlcAlarmCondition::Process : PlcAlarmCondition::Idle;
    // Four bits per condition, without the reordering of ComposeAlarmWord. Process level 0
    // together with end-of-step maximum level 1 gives 1 | 2 << 4, that is 0x21.
    unsigned w = levelsOf(*d, first, row) | levelsOf(*d, PlcAlarmCondition::EndOfStepMax, row) << 4 |
                 levelsOf(*d, PlcAlarmCondition::EndOfStepMin, row) << 8 |
                 levelsOf(*d, PlcAlarmCondition::EndOfStepAve, row) << 12;
    writeWord(n, address, int(w));
}

void CPLCinterface::WriteScanChannelAlarm(int n, int massRow, int selector) {
    if (queuedBehindClear(n, [=, this] { WriteScanChannelAlarm(n, massRow, selector); }))
        return;
    if (!validSensor(n))
        return;
    PublishSensorState(n);
    // Both switches are needed, since these rows share the words that WriteChannelAlarm uses for
    // the 20 channels.
    if (!gateRemote(n) || !app_.ScanModePLCEnableFlag || !app_.ScanModeAlarmPLCEnableFlag)
        return;
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    int base = map_.of(n).SPAlarmAddress;
    if (!d || base == 0)
        return;
    int start = d->ScanStartMass();
    // Rows outside the C words of the sensor would land on other words.
    if (massRow < start || massRow > start + ScanChannels() - 1)
        return;
    unsigned v = 0;
    for (int l = 0; l < 4; ++l)
        if (d->ScanAlarmLevel(massRow, l))
            v |= 1u << l;
    // Rows are placed relative to the first scanned mass. With start 10 and C = 50, mass row 12
    // goes to base + 2, and row 60 was dropped above because 59 is the last one that fits.
    writeWord(n, base + massRow - start, ComposeAlarmWord(v, selector, stepScheme(d->MeasurementMode())));
}

void CPLCinterface::WriteGasAlarmWords(int n) {
    if (queuedBehindClear(n, [=, this] { WriteGasAlarmWords(n); }))
        return;
    if (!validSensor(n))
        return;
    PublishSensorState(n);
    if (!gateRemote(n) || !app_.ScanModePLCEnableFlag)
        return;
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    int address = map_.of(n).GasAlarmAddress;
    if (!d || address == 0)
        return;
    int w0 = 0, w1 = 0;
    // The 32 gas flags fill two words, 16 each: index 17 becomes bit 1 of the second word.
    for (int k = 0; k < 16; ++k) {
        if (d->GasPeakAlarm(k))
            w0 |= 1 << k;
        if (d->GasPeakAlarm(k + 16))
            w1 |= 1 << k;
    }
    writeWord(n, address, w0);
    writeWord(n, address + 1, w1);
}

void CPLCinterface::WriteMassNumbers(int n) {
    if (queuedBehindClear(n, [=, this] { WriteMassNumbers(n); }))
        return;
    if (!validSensor(n))
        return;
    PublishSensorState(n);
    const int base = map_.of(n).BaseAddress;
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    // In the value-only mode no numbers go out. With the Scan layout WritePressureValues then
    // starts its values at the base itself, where the numbers would stand.
    if (!gateRemote(n) || app_.MassValueOnlyOutPutMode || base == 0 || !d)
        return;
    std::vector<int> words;
    if (!app_.ScanModePLCEnableFlag) {
        // A word for each of the 20 channels, switched off or not, so a channel keeps its place
        // and an old number is replaced by 0.
        for (int i = 1; i <= 20; ++i)
            words.push_back(d->ChannelEnabled(i) ? d->ChannelMass(i) : 0);
    } else {
        const bool range = d->MeasurementMode() == kModeScan && d->MassRangeScan();
        const int c = ScanChannels();
        for (int i = 0; i < c; ++i) {
            // A mass range counts up from its start and fills the rest with 0: start 10, end 12
            // and C = 5 give 10, 11, 12, 0, 0. Channels fill at most the first 20 words.
            if (range)
                words.push_back(d->ScanStartMass() + i <= d->ScanEndMass() ? d->ScanStartMass() + i : 0);
            else
                words.push_back(i < 20 && d->ChannelEnabled(i + 1) ? d->ChannelMass(i + 1) : 0);
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        writeWord(n, base + int(i), words[i]);
}

void CPLCinterface::WritePressureValues(int n) {
    if (queuedBehindClear(n, [=, this] { WritePressureValues(n); }))
        return;
    if (!validSensor(n))
        return;
    PublishSensorState(n);
    const plant::PlcSensorAddresses& a = map_.of(n);
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    if (!gateRemote(n) || a.BaseAddress == 0 || !d)
        return;
    // The stored values are packed: one per enabled channel or Scan point, then the total
    // pressure. The code below has to turn channel numbers into positions in this list.
    const std::span<const float> values = d->NewestValues();
    // A position past the end gives 0, so a short or absent record writes zeros instead of reading
    // beyond the span.
    auto valueAt = [&](std::size_t i) { return i < values.size() ? plant::EncodePressureWord(values[i]) : 0; };
    const bool range = d->MeasurementMode() == kModeScan && d->MassRangeScan();
    // Also the position of the total pressure when the values belong to channels.
    int enabledCount = 0;
    for (int i = 1; i <= 20; ++i)
        enabledCount += d->ChannelEnabled(i) ? 1 : 0;

    if (!app_.ScanModePLCEnableFlag) {
        std::size_t k = 0;
        // The position k moves on at enabled channels only. With channels 1 and 3 on, value 0 goes
        // to base + 20, value 1 to base + 22, and the word between them becomes 0.
        for (int i = 1; i <= 20; ++i)
            writeWord(n, a.BaseAddress + 20 + i - 1, d->ChannelEnabled(i) ? valueAt(k++) : 0);
    } else {
        const int c = ScanChannels();
        const bool massOnly = app_.MassValueOnlyOutPutMode != 0;
        std::size_t next = 0;
        for (int i = 0; i < c; ++i) {
            int w = 0;
            if (!massOnly) {
                if (range)
                    w = i < d->ScanPoints() ? valueAt(std::size_t(i)) : 0;
                else if (i < 20 && d->ChannelEnabled(i + 1))
                    w = valueAt(next++);
            } else if (range) {
                // Without mass numbers the place itself names the mass: word i belongs to mass i +
                // 1. For a Scan from mass 10, mass 12 takes value 2 and goes to base + 11.
                int mass = i + 1;
                if (mass >= d->ScanStartMass() && mass <= d->ScanEndMass())
                    w = valueAt(std::size_t(mass - d->ScanStartMass()));
            } else {
                // Counts the enabled channels passed before the match, which is the value's
                // position in the packed list. With channel 2 on mass 18 and channel 5 on mass 28,
                // word 27 gets value 1. If two channels share a mass, the lower one wins.
                std::size_t stored = 0;
                for (int ch = 1; ch <= 20; ++ch) {
                    if (!d->ChannelEnabled(ch))
                        continue;
                    if (d->ChannelMass(ch) == i + 1) {
                        w = valueAt(stored);
                        break;
                    }
                    ++stored;
                }
            }
            // Values normally follow the C mass numbers; in the value-only mode they begin at the
            // base.
            writeWord(n, a.BaseAddress + (massOnly ? i : c + i), w);
        }
    }
    if (a.TotalPressAddress != 0) {
        int w = 0;
        // The total pressure sits directly behind the points or channels: with three channels on
        // it is value 3. A negative point count is raised to 0 before the cast, which would
        // otherwise make it a huge position.
        if (range)
            w = d->ScanTotalPressureOn() ? valueAt(std::size_t(std::max(d->ScanPoints(), 0))) : 0;
        else
            w = d->ChannelTotalPressureOn() ? valueAt(std::size_t(enabledCount)) : 0;
        writeWord(n, a.TotalPressAddress, w);
    }
    if (a.CalcResultAddress != 0) {
        const std::span<const float> calc = d->NewestCalcValues();
        // All configured words are written, with 0 outside a mass-range Scan or for an undefined
        // entry, so no result of an earlier measurement stays behind.
        for (int i = 0; i < CalcWords(); ++i) {
            int w = 0;
            if (range && d->CalcValuesOn() && d->CalcValueEnabled(i) && std::size_t(i) < calc.size())
                w = plant::EncodePressureWord(calc[std::size_t(i)]);
            writeWord(n, a.CalcResultAddress + i, w);
        }
    }
    // A mass-range Scan in the Scan layout leaves both ratio words as they are; in the other cases
    // a ratio that is switched off is written as 0.
    if (!(range && app_.ScanModePLCEnableFlag) && a.PPRatioAddress != 0) {
        writeWord(n, a.PPRatioAddress, d->RatioEnabled(1) ? plant::EncodePressureWord(d->RatioValue(1)) : 0);
        writeWord(n, a.PPRatioAddress + 1, d->RatioEnabled(2) ? plant::EncodePressureWord(d->RatioValue(2)) : 0);
    }
}

void CPLCinterface::SetAlarmBit(int n, int bit, bool on, int reason) {
    if (queuedBehindClear(n, [=, this] { SetAlarmBit(n, bit, on, reason); }))
        return;
    if (!validSensor(n))
        return;
    bool clear = false;
    {
        std::lock_guard lock(statusLock_);
        // Called before the gates, so the event is passed on even when the link is closed. The
        // status lock is held meanwhile: a hook that waited for a thread needing that lock would
        // stall both.
        if (hooks_.writeStatusEvent)
            hooks_.writeStatusEvent(n, bit, on, reason);
        // Bit 0 with reason 1 ends here: the event is passed on, but neither the status word nor
        // the outputs change.
        if (bit == 0 && reason == 1)
            return;
        const plant::PlcSensorAddresses& a = map_.of(n);
        if (!gateLink() || a.DorskAlarmAddress == 0)
            return;
        // The two flag words go straight to the library only in the virtual
        // mode, into the image otherwise.
        auto writeFlagWord = [&](int address, int value) {
            if (app_.VirtualFlag)
                putData(address, value);
            else
                storeImage(n, address, value);
        };
        int& status = m_nStatusWord[idx(n)];
        // Bit -1 takes back the whole status at once. `on` plays no part in the word, but if it is
        // true the clear at the end still follows.
        if (bit == -1) {
            status = 0;
            writeWord(n, a.DorskAlarmAddress, 0);
            if (app_.DorskFlag && a.Dorsk_FilRfAddress != 0 && !(app_.CCLinkFlg && !app_.VirtualFlag)) {
                writeFlagWord(a.Dorsk_FilRfAddress, 0);
                writeFlagWord(a.Dorsk_FilRfAddress + 1, 0);
            }
        } else if (bit >= 0 && bit <= 13) {
            const SensorLinkState& s = app_.Link[std::size_t(n)];
            // A bit raised in Remote reaches the plant whatever the mode: a
            // plant degas cut by a communication or degas error ends its
            // degas word at 0 too, and without bit 0 or 9 the plant would
            // read it as finished.
            bool remoteDoc = s.PlcDocPresent.load() && s.PlcRemote.load();
            // Left before the status changes, so a bit refused now does not turn up later together
            // with an accepted one.
            if (!remoteDoc && !app_.CCLinkFlg)
                return;
            // Bits add up until they are taken back one by one: bit 0 and then bit 9 give 513, and
            // taking bit 0 back leaves 512.
            if (on)
                status |= 1 << bit;
            else
                status &= ~(1 << bit);
            writeWord(n, a.DorskAlarmAddress, status);
            // Bits 1 and 2 are repeated in two words of their own, bit 1 in the first and bit 2 in
            // the second. Without DorskFlag these get 0 even when the bit is raised.
            if ((bit == 1 || bit == 2) && a.Dorsk_FilRfAddress != 0)
                writeFlagWord(a.Dorsk_FilRfAddress + (bit == 2 ? 1 : 0), app_.DorskFlag && on ? 1 : 0);
        } else {
            return;
        }
        // Raising a bit also clears the measured values, except for bit 6; taking one back leaves
        // them alone.
        clear = on && bit != 6;
    }
    // Done after the lock is released: a worker thread sleeps before its clear, and a waiting
    // clear that is run from here may take statusLock_ itself.
    if (clear)
        ClearOutputs(n, 0);
}

void CPLCinterface::ClearOutputs(int n, int scope) { clearOutputs(n, scope, true); }

void CPLCinterface::OutputsAtRest(int n) { restOutputs(n, true); }

void CPLCinterface::clearAfterWait(int n, int scope) {
    // A worker thread can afford to sleep and then clears on the spot. The GUI thread must not
    // block, so there the clear is queued and a timer marks it due.
    if (!plat::ui::IsGuiThread()) {
        plat::clock().sleepMs(kClearWaitMs);
        runClear(n, scope);
        return;
    }
    unsigned id = ++nextQueuedId_;
    if (id == 0)
        id = ++nextQueuedId_;   // 0 marks a word operation
    std::weak_ptr<int> alive = alive_;
    const unsigned token = plat::ui::SingleShot(kClearWaitMs, [this, alive, n, id] {
        if (!alive.expired())
            clearDue(n, id);
    });
    // Earlier clears whose time has passed run before the new one is queued, even if their timers
    // have not been delivered yet.
    runDueNow(n);
    enqueue(n, {scope, id, token, false, plat::clock().tickMs() + kClearWaitMs, {}});
}

void CPLCinterface::runDueNow(int n) {
    std::vector<Queued>& queue = queued_[idx(n)];
    // While a queued item runs, nothing further is started from here; that item's own loop carries
    // on with the queue.
    if (queue.empty() || runningSensor_ != 0)
        return;
    const std::uint32_t now = plat::clock().tickMs();
    for (Queued& q : queue)
        if (!q.op && std::int32_t(now - q.dueAt) >= 0)
            q.due = true;
    runQueued(n, false);
}

void CPLCinterface::runClear(int n, int scope) {
    // The wait is over at this point, so both calls pass false; true would queue the clear again
    // and it would never happen.
    if (scope == kAtRest)
        restOutputs(n, false);
    else
        clearOutputs(n, scope, false);
}

// insertAt_ counts what the running item has queued so far, which keeps those requests in their
// own order. If an item asks for X and then Y while B is waiting, the queue becomes X, Y, B.
void CPLCinterface::enqueue(int n, Queued item) {
    std::vector<Queued>& queue = queued_[idx(n)];
    // Asked for by the item running now: it comes before what was queued
    // after that item, as it would have had that item run when asked for.
    if (runningSensor_ == n)
        queue.insert(queue.begin() + std::ptrdiff_t(insertAt_++), std::move(item));
    else
        queue.push_back(std::move(item));
}

// Returns true when the operation was taken into the queue and the caller must not write, and
// false when the caller writes at once. Calls from worker threads get false, because the queues
// belong to the GUI thread and have no lock.
bool CPLCinterface::queuedBehindClear(int n, std::function<void()> op) {
    if (!validSensor(n) || !plat::ui::IsGuiThread())
        return false;
    if (runningSensor_ == n) {
        // Inside a queued item: it runs now, unless that item has queued a
        // clear already.
        if (insertAt_ == 0)
            return false;
    } else {
        // Overdue clears run first, so the operation is queued only behind something that really
        // still has to wait.
        runDueNow(n);
        if (queued_[idx(n)].empty())
            return false;
    }
    enqueue(n, {0, 0, 0, false, 0, std::move(op)});
    return true;
}

void CPLCinterface::clearDue(int n, unsigned id) {
    // A clear that has already run, early or overdue, is no longer in the queue. Its id then
    // matches nothing and the late timer does no harm.
    for (Queued& q : queued_[idx(n)])
        if (q.id == id)
            q.due = true;
    if (runningSensor_ == 0) {
        runQueued(n, false);
        return;
    }
    // Due while another queued item runs: its turn comes once that has ended.
    std::weak_ptr<int> alive = alive_;
    plat::ui::SingleShot(0, [this, alive, n, id] {
        if (!alive.expired())
            clearDue(n, id);
    });
}

void CPLCinterface::runQueued(int n, bool all) {
    std::vector<Queued>& queue = queued_[idx(n)];
    // Works from the front and stops at the first clear that is not due, because what stands
    // behind must not overtake it. With a due clear, a write, a clear not due and another write,
    // the first two run and the rest stay. `all` runs everything without waiting.
    while (!queue.empty()) {
        // Stopping after this move loses nothing: the item is then a clear, whose function is
        // empty, and its remaining fields are plain numbers that a move merely copies.
        Queued head = std::move(queue.front());
        const bool clear = !head.op;
        if (clear && !head.due && !all)
            break;
        // Removed before it runs: the item may queue others at the front, and a later erase would
        // hit one of those.
        queue.erase(queue.begin());
        // A clear run ahead of its time no longer needs its timer.
        if (clear && !head.due && plat::ui::IsGuiThread())
            plat::ui::CancelSingleShot(head.token);
        const int outer = runningSensor_;
        const std::size_t outerAt = insertAt_;
        runningSensor_ = n;
        // Starts at 0 for each item, which is how queuedBehindClear knows whether the running item
        // has queued anything yet.
        insertAt_ = 0;
        if (clear)
            runClear(n, head.scope);
        else
            head.op();
        runningSensor_ = outer;
        insertAt_ = outerAt;
        // Tells the image poll thread that the row changed after a wait. Raised after the words
        // are stored, so a thread that sees the new count also finds the cleared words.
        if (clear)
            ++clearedAfterWait_[idx(n)];
    }
}

void CPLCinterface::SettleSensor(int n) {
    // Brings the waiting clears and writes forward, so that they are done when this returns. It
    // does nothing on a worker thread or from inside a queued item.
    if (validSensor(n) && plat::ui::IsGuiThread() && runningSensor_ == 0)
        runQueued(n, true);
}

void CPLCinterface::restOutputs(int n, bool wait) {
    if (!validSensor(n) || !gateLink())
        return;
    if (wait) {
        clearAfterWait(n, kAtRest);
        return;
    }
    {
        std::lock_guard lock(statusLock_);
        // The remembered bits go as well as the word. If 513 were kept, raising bit 3 next would
        // send 521 instead of 8.
        m_nStatusWord[idx(n)] = 0;
    }
    // What Local writes when it ends the plant's degas and calibration: a
    // sensor that goes leaves neither word at 1 for the plant, which would
    // read a degas finished or a calibration still under way. In image mode
    // they go into the row with the other groups and leave with its block.
    WriteDegasComplete(n, 0);
    WriteCalibStatus(n, 0);
    const int gas = map_.of(n).GasAlarmAddress;
    if (gas != 0) {
        writeWord(n, gas, 0);
        writeWord(n, gas + 1, 0);
    }
    // Called without a wait, because this already runs inside the waited step or at start-up; the
    // rest state is then stored in one go.
    clearOutputs(n, 2, false);
    // The Scan's alarm rows run past the channels' 20 up to C when they go
    // to the plant: a row left set would outlive the sensor.
    const int alarms = map_.of(n).SPAlarmAddress;
    if (alarms != 0 && app_.ScanModePLCEnableFlag && app_.ScanModeAlarmPLCEnableFlag)
        for (int i = 20; i < ScanChannels(); ++i)
            writeWord(n, alarms + i, 0);
}

// The scope widens the clear. Scope 0 covers values, total pressure, ratios and calculated values;
// 1 adds the alarms of channels and ratios; 2 also takes the mass numbers, status, mode, unit and
// flag words.
void CPLCinterface::clearOutputs(int n, int scope, bool wait) {
    if (!validSensor(n) || !gateLink())
        return;
    if (wait) {
        clearAfterWait(n, scope);
        return;
    }
    const plant::PlcSensorAddresses& a = map_.of(n);
    const bool scan = app_.ScanModePLCEnableFlag != 0;
    const int c = ScanChannels();
    // The test keeps an unassigned group from being cleared at addresses 1, 2 and so on, since
    // writeWord checks just the single address it is given.
    auto zero = [&](int first, int count) {
        if (first == 0)
            return;
        for (int i = 0; i < count; ++i)
            writeWord(n, first + i, 0);
    };
    if (scope == 2 && a.BaseAddress != 0)
        zero(a.BaseAddress, scan ? c : 20);
    // With C = 50 in the Scan layout this is base + 50 to base + 99; in the channel layout it is
    // base + 20 to base + 39. The mass numbers in front of it go with scope 2 only.
    if (a.BaseAddress != 0)
        zero(scan ? a.BaseAddress + c : a.BaseAddress + 20, scan ? c : 20);
    zero(a.TotalPressAddress, 1);
    zero(a.PPRatioAddress, 2);
    if (scope == 1 || scope == 2) {
        zero(a.SPAlarmAddress, 20);
        if (a.PPRatioAddress != 0)
            zero(a.PPRatioAddress + 2, 2);
    }
    if (scope == 2) {
        zero(a.DorskAlarmAddress, 1);
        if (app_.DorskFlag)
            zero(a.Dorsk_FilRfAddress, 2);
        zero(a.ModeAddress, 1);
        zero(a.RcpUnitAddress, 1);
    }
    zero(a.CalcResultAddress, CalcWords());
}

void CPLCinterface::ClearChannelAlarms(int n) {
    if (queuedBehindClear(n, [=, this] { ClearChannelAlarms(n); }))
        return;
    // Unlike ClearOutputs this does not wait by itself: it writes at once unless a clear is
    // already queued for the sensor.
    if (!validSensor(n) || !gateLink())
        return;
    const plant::PlcSensorAddresses& a = map_.of(n);
    if (a.SPAlarmAddress != 0)
        for (int i = 0; i < 20; ++i)
            writeWord(n, a.SPAlarmAddress + i, 0);
    if (a.PPRatioAddress != 0) {
        writeWord(n, a.PPRatioAddress + 2, 0);
        writeWord(n, a.PPRatioAddress + 3, 0);
    }
}

void CPLCinterface::ClearScanChannelAlarms(int n) {
    if (queuedBehindClear(n, [=, this] { ClearScanChannelAlarms(n); }))
        return;
    if (!validSensor(n) || !gateLink() || !app_.ScanModeAlarmPLCEnableFlag)
        return;
    const int first = map_.of(n).SPAlarmAddress;
    if (first == 0)
        return;
    // Covers the C rows that WriteScanChannelAlarm can reach, which may be more or fewer than the
    // 20 channel rows.
    for (int i = 0; i < ScanChannels(); ++i)
        writeWord(n, first + i, 0);
}

int CPLCinterface::IsDoorValveOpen(int n) {
    if (!validSensor(n) || !app_.PlcFlag || !m_bOpen.load())
        return 0;
    // In a cluster each sensor has a word of its own, and bit 0 is the answer.
    if (app_.ClusterFlag)
        return getData(map_.DoorValveAddress[idx(n)]) & 1;
    const plant::DoorValveLayout& l = map_.DoorValve;
    const int H = getData(l.H2B), A3 = getData(l.S3A), B3 = getData(l.S3B), A4 = getData(l.S4A),
              B4 = getData(l.S4B), A5 = getData(l.S5A), B5 = getData(l.S5B), T = getData(l.STA);
    int v = 0;
    // The key joins system and sensor: system 2 with sensor 4 is 24. Within a pair either signal
    // is enough, but both pairs must be met. For key 21, H = 1 and A4 = 1 with A3 and B3 at 0 give
    // 1. Keys not listed read as closed.
    switch (app_.ChamberSystem * 10 + n) {
    case 11: v = (H | A3) & (B3 | A4); break;
    case 12: v = (B3 | A4) & (B4 | A5); break;
    case 13: v = (B4 | A5) & (B5 | T); break;
    case 14: v = B5 | T; break;
    case 21: v = (H | A3) & (B3 | A4); break;
    case 22: v = (B3 | A4) & (B4 | T); break;
    case 24: v = B4 | T; break;
    case 31: v = (H | A3) & (B3 | T); break;
    case 34: v = B3 | T; break;
    case 44: v = H | T; break;
    default: v = 0;
    }
    return v & 1;
}

// More than a question: it also hands the plant's degas requests to the document and remembers the
// last valve word and pressure. How often it is called therefore decides how quickly a degas
// request arrives.
bool CPLCinterface::IsMeasurementAllowed(int n) {
    if (!validSensor(n) || !gateInput())
        return false;
    const plant::PlcSensorAddresses& a = map_.of(n);
    if (a.PressAddress == 0)
        return false;
    const std::uint16_t p = getData(a.PressAddress);
    // A sensor without a valve word counts as open; with one, bit 0 must be set.
    int v = 1;
    if (a.ValbeAddress != 0) {
        v = getData(a.ValbeAddress);
        lastValve_[idx(n)] = v;
    }
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    // Handled before the decision, so a degas request gets through even when measuring is refused
    // below.
    if (a.DegasAddress != 0) {
        std::uint16_t degas = getData(a.DegasAddress);
        if (d && degas == 1)
            d->SetDegasRequest();
        else if (d && degas == 2)
            d->SetDegasStopRequest();
    }
    bool allowed = true;
    float pressure;
    if (d && d->HeadFamily() == 1) {
        // For head family 1 the word holds hundredths: 250 means 2.5. A pressure equal to the
        // limit is still allowed.
        pressure = float(p) / 100.0f;
        if (pressure > map_.TVL[idx(n)])
            allowed = false;
    } else {
        pressure = float(plant::DecodePressureWord(p));
        // For the other heads a pressure of exactly 0 is refused too, so a word the plant has not
        // filled does not permit a measurement. Family 1 accepts 0.
        if (pressure > map_.OtherThanTVL[idx(n)] || pressure == 0.0f)
            allowed = false;
    }
    // A lost PLC link forbids measuring unless AutoStartFlag is set; a closed valve forbids it in
    // either case.
    if ((v & 1) == 0 || (m_bPlcLinkLost.load() && !app_.AutoStartFlag))
        allowed = false;
    // The alive state counts only when a counter word is assigned, because AliveCheck leaves it
    // untouched otherwise.
    if (((app_.AutoStartFlag && app_.CCLinkFlg) || app_.PlcFlag) && map_.CCLinkIE_Check != 0 && !app_.CCLinkAlive.load())
        allowed = false;
    lastPressure_[idx(n)] = pressure;
    return allowed;
}

std::string CPLCinterface::readText(int first, int words, bool stopAtControl, std::size_t maxChars) {
    std::string text;
    if (first == 0)
        return text;
    for (int i = 0; i < words; ++i) {
        std::uint16_t w = getData(first + i);
        // Each word holds two characters, the high byte first: 0x4C4F and 0x5431 read as "LOT1".
        for (unsigned char c : {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w & 0xFF)}) {
            if (stopAtControl) {
                // In this form the text ends at the first byte that is not printable ASCII, so
                // whatever the plant left behind a terminator is ignored.
                if (c == 0 || c < 0x20 || c > 0x7E)
                    return trimRight(text).substr(0, maxChars);
                text.push_back(char(c));
            } else {
                // a zero or control byte is a blank
                text.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
            }
        }
    }
    return trimRight(text).substr(0, maxChars);
}

void CPLCinterface::ReadLotAndGlassId(int n) {
    if (!validSensor(n) || !gateLot())
        return;
    PlcDocView* d = hooks_.document ? hooks_.document(n) : nullptr;
    if (!d)
        return;
    const plant::PlcSensorAddresses& a = map_.of(n);
    // Without a step address the step is set to 0 instead of keeping an earlier one.
    d->SetStepNumber(a.StepAddress ? getData(a.StepAddress) : 0);
    // Here both texts come as strings of 8 words, that is up to 16 characters, and the substrate
    // number below is not used.
    if (map_.Lot_Glass_ID_Enable == 1) {
        d->SetLotId(readText(map_.LotIDStrAddress[idx(n)], 8, true, 16));
        d->SetGlassId(readText(map_.GlassIDStrAddress[idx(n)], 8, true, 16));
        return;
    }
    // Without this flag the document keeps the lot and glass texts it has.
    if (!map_.SubNo_Flag[idx(n)])
        return;
    if (a.SubstrateAddress == 0) {
        d->SetLotId("");
        d->SetGlassId("");
        return;
    }
    char glass[16];
    // The number is padded to four places, so 7 becomes three blanks and a 7. The largest word,
    // 65535, takes five characters and fits the buffer.
    std::snprintf(glass, sizeof glass, "%4d", int(getData(a.SubstrateAddress)));
    d->SetGlassId(glass);
    if (!map_.LotId_Flag[idx(n)])
        return;
    // The first character of the glass number selects the lot: 2105 takes the second lot address.
    // A number below 1000 starts with a blank, gives group 0 and leaves the lot text empty.
    int group = glass[0] >= '1' && glass[0] <= '9' ? glass[0] - '0' : 0;
    if (group == 0 || group > map_.STLotId_Max || map_.LotIDAddress[std::size_t(group - 1)] == 0) {
        d->SetLotId("");
        return;
    }
    d->SetLotId(readText(map_.LotIDAddress[std::size_t(group - 1)], 10, false, 20));
}

// ------------------------------------------------------------------ start

bool CPLCinterface::pause(std::uint32_t ms, const std::stop_token* st) {
    // Sleeps in slices of at most 10 ms, so 25 becomes 10, 10 and 5, and a stop is noticed within
    // about one slice. False tells the caller to give up what it was about to do.
    while (ms > 0) {
        if (stopping_.load() || (st && st->stop_requested()))
            return false;
        std::uint32_t step = std::min<std::uint32_t>(ms, 10);
        plat::clock().sleepMs(step);
        ms -= step;
    }
    return !stopping_.load() && !(st && st->stop_requested());
}

void CPLCinterface::StartThread() {
    std::lock_guard lock(threadLock_);
    // The request flag is not taken back, so the link starts its thread once in its life, and not
    // at all after Stop has begun.
    if (startRequested_ || stopping_.load())
        return;
    startRequested_ = true;
    ReadAddressMap();
    startThread_ = std::jthread([this] { startUp(); });
}

bool CPLCinterface::haveWriter() const {
    // What the configured mode calls; without one of them the link stays closed.
    if (!entries_.Open || !entries_.Close || !entries_.GetData || !entries_.PutData)
        return false;
    if (WordMode())
        return true;
    if (!entries_.PutCommand || !entries_.PutRecipe || !entries_.PutMode)
        return false;
    // Image mode needs GetMode for the handshake alone, which NoldMode leaves out.
    return app_.NoldMode || entries_.GetMode;
}

void CPLCinterface::Start() {
    // Runs the whole start-up on the caller's thread, pauses included, where StartThread gives it
    // a thread of its own.
    ReadAddressMap();
    startUp();
}

void CPLCinterface::reportUncarriedOutputs() {
    if (!hooks_.logLine)
        return;
    // sendBlock sends just this many words from the base. A word group assigned outside them would
    // be written without ever leaving, so each such group is reported once at start-up.
    const int block = OutputWords();
    const int alarmRows = app_.ScanModePLCEnableFlag ? ScanChannels() : 20;
    for (int n = 1; n <= kPlcSensors; ++n) {
        const plant::PlcSensorAddresses& a = map_.of(n);
        for (const plcimage::OutputGroup& g : plcimage::OutputsOutsideBlock(a, block, alarmRows, CalcWords()))
            hooks_.logLine(plat::cformat("PLC image mode: sensor %d %s=%d (%d words) lies outside the block D%d..D%d "
                                         "and is never sent",
                                         n, g.key, g.address, g.words, a.BaseAddress, a.BaseAddress + block - 1));
    }
}

void CPLCinterface::startUp() {
    auto box = [&](const std::string& text) {
        if (hooks_.messageBox)
            hooks_.messageBox(text);
    };
    const bool companions = (app_.PlcFlag || app_.CCLinkFlg || app_.DRN_Flg) && !app_.OPC_Server_Flg;
    if (companions) {
        if (!hooks_.programPresent || !hooks_.programPresent("Pexor")) {
            if (hooks_.startProgram)
                hooks_.startProgram("Pexo\\exe\\Pexor.exe");
        }
        // Stop makes a pause return false, so every wait of the start-up is also a place where it
        // can be given up.
        if (!pause(3000))
            return;
        if (hooks_.startProgram)
            hooks_.startProgram("Pexo\\exe\\Kavlet3264Convert.exe");
    }
    const std::string library = app_.OPC_Server_Flg ? "OPC_Access.dll" : "Kavlet64.dll";
    std::string why;
    // On failure the open flag stays 0, and the gated methods remain silent for the rest of the
    // run.
    if (!binder_->Load(library, &why)) {
        box(library + " Load Error");
        return;
    }
    loaded_ = true;
    plcimage::KavletEntries e;
    for (const char* name : plcimage::kKavletExports) {
        void* address = binder_->Resolve(name);
        // A missing entry is reported and the loop goes on, so one start shows all of them.
        // haveWriter then decides whether the configured mode can do without.
        if (!address)
            box(std::string(name) + " GetProcAddress Error");
        e.Set(name, address);
    }
    entries_ = e;
    if (!haveWriter())
        return;  // the missing entries were reported; nothing may call them

    m_nWatchdogCount = 0;
    entries_.Open();
    if (!pause(2000))
        return;
    {
        std::lock_guard lock(threadLock_);
        // Stop sets its flag before it takes this lock. Either the flag is seen here and no thread
        // is made, or the threads exist by the time Stop collects them.
        if (stopping_.load())
            return;
        if (app_.DRN_Flg) {
            drnRun_ = true;
            drnThread_ = std::jthread([this](std::stop_token st) { drnThread(st); });
        }
        // With DRN_Flg alone the link stays closed to the gated methods. The DRN thread still
        // works, as putData does not ask for the open flag.
        if (!app_.PlcFlag && !app_.CCLinkFlg && !app_.OPC_Server_Flg)
            return;
        // Open first and clear every output at once, so that the poll
        // thread's first block and first watchdog step already count.
        m_bOpen = 1;
        if (!WordMode())
            reportUncarriedOutputs();
        // An earlier run may have left a degas or calibration word at 1, and
        // a run that was killed leaves its last block in the image. In image
        // mode the rows at rest leave at once: the poll thread sends a row
        // only while its sensor is connected, so a sensor that stays away
        // would keep the dead run's status, mode and degas words for good.
        for (int n = 1; n <= kPlcSensors; ++n) {
            restOutputs(n, false);
            if (!WordMode())
                sendBlock(n);
        }
        // Set before the thread is made: its loop runs only while this is 1 and would otherwise
        // end at once.
        m_bPollRun = 1;
        pollThread_ = std::jthread([this](std::stop_token st) { pollThread(st); });
    }
    if ((app_.TolimarFlag || app_.CCLinkFlg) && hooks_.setFrameTimer)
        hooks_.setFrameTimer(20, 5000);
    if (app_.CCLinkFlg && !app_.OPC_Server_Flg) {
        // The name is a fixed array; strnlen stops at its end should the terminator be missing.
        std::string exe(app_.ExeFileName, strnlen(app_.ExeFileName, sizeof app_.ExeFileName));
        // The bridge registers its file name without ".exe"; a name without
        // that ending is its own title (cutting four characters would eat
        // part of the name).
        std::string title = exe;
        if (title.size() > 4 && title.compare(title.size() - 4, 4, ".exe") == 0)
            title.resize(title.size() - 4);
        if (title.size() > 31)
            title.resize(31);
        // The INI file names a program of the program folder only.
        const bool bare = !exe.empty() && exe.find_first_of("/\\") == std::string::npos && exe != "." && exe != "..";
        const bool present = hooks_.programPresent && hooks_.programPresent(title);
        if (bare && !present && app_.StartUpStart == 0 && hooks_.startProgram)
            hooks_.startProgram(exe);
        pause(3000);
    }
}

// Takes ready entries and loads nothing. In image mode the words stay in their rows, because no
// poll thread runs to send them. Stop still calls Close if the entry is there.
void CPLCinterface::OpenWithoutThreads(const plcimage::KavletEntries& entries) {
    entries_ = entries;
    loaded_ = true;
    m_bOpen = 1;
}

void CPLCinterface::Stop() {
    // The link ends: the clears still waiting run now, while it can carry
    // them and before the poll thread sends its last rows.
    if (runningSensor_ == 0)
        for (int n = 1; n <= kPlcSensors; ++n)
            runQueued(n, true);
    // Set after the waiting clears have run: the image poll loop ends on this flag, and the
    // cleared words must be in the rows before it sends them a last time.
    stopping_ = true;
    std::jthread start, poll, drn;
    {
        std::lock_guard lock(threadLock_);
        start = std::move(startThread_);
    }
    // Joined before the other threads are collected, since start-up is what makes them, and
    // without the lock, which start-up takes itself; holding it here would block both for good.
    if (start.joinable())
        start.join();
    {
        std::lock_guard lock(threadLock_);
        poll = std::move(pollThread_);
        drn = std::move(drnThread_);
    }
    m_bPollRun = 0;
    drnRun_ = false;
    poll.request_stop();
    drn.request_stop();
    if (poll.joinable())
        poll.join();
    if (drn.joinable())
        drn.join();
    // Comes after the joins, because both threads call the library until they end and the poll
    // thread writes its closing words there. With loaded_ taken back, the second Stop from the
    // destructor does not close again.
    if (loaded_ && entries_.Close) {
        entries_.Close();
        loaded_ = false;
    }
    m_bOpen = 0;
}

// ------------------------------------------------------------------ poll thread

void CPLCinterface::WriteWatchdog() {
    if (!(app_.PlcFlag || app_.TolimarFlag || app_.AutoStartFlag) || !m_bOpen.load())
        return;
    if (app_.Ver34TogetherFlag == 1 && map_.WATCH_DOC_Ver3 != 0) {
        int older = getData(map_.WATCH_DOC_Ver3);
        // Follows the older program's counter. The third unchanged reading in a row ends the call,
        // and the count is put back to 2, so the next unchanged one ends it too. A changed word
        // starts again from 0.
        if (older == ver3LastWord_) {
            if (++ver3SameCount_ >= 3) {
                ver3SameCount_ = 2;
                return;  // the older program's watchdog stands still: so does ours
            }
        } else {
            ver3SameCount_ = 0;
            ver3LastWord_ = older;
        }
    }
    int count = m_nWatchdogCount.load();
    if (map_.WATCH_DOC != 0) {
        if (WordMode())
            putData(map_.WATCH_DOC, count);
        else if (entries_.PutCommand)
            entries_.PutCommand(kDevice, map_.WATCH_DOC, count);
    }
    // The count runs from 0 to 999 and starts over, also when no address is assigned.
    ++count;
    if (count > 999)
        count = 0;
    m_nWatchdogCount = count;
}

void CPLCinterface::AliveCheck() {
    if (map_.CCLinkIE_Check == 0)
        return;  // word 0 is nobody's counter
    int v = getData(map_.CCLinkIE_Check);
    // The peer counts as alive while its counter rises between calls. One miss is forgiven, the
    // second in a row sets the flag to 0: 5, 6, 6 is still alive, a further 6 is not. A counter
    // that starts over costs one miss.
    if (v > aliveLast_) {
        app_.CCLinkAlive = 1;
        aliveMisses_ = 0;
    } else {
        if (aliveMisses_ != 0)
            app_.CCLinkAlive = 0;
        ++aliveMisses_;
    }
    aliveLast_ = getData(map_.CCLinkIE_Check);
}

void CPLCinterface::pollThread(std::stop_token st) {
    if (WordMode())
        pollWordMode(st);
    else
        pollImageMode(st);
}

void CPLCinterface::pollSensorWordMode(int n, bool ending) {
    SensorLinkState& s = app_.Link[std::size_t(n)];
    const plant::PlcSensorAddresses& a = map_.of(n);
    // A sensor that is not connected, has no document or is being signed off gets zeros in all its
    // words, so nothing of its last state stays with the plant.
    const bool active = !ending && s.Connected.load() && s.PlcDocPresent.load();
    putData(a.LocalRemoteAddress, active ? s.PlcRemote.load() : 0);
    putData(a.Fil1ONIntegralTimeAddress, active ? s.Fil1OnHours.load() : 0);
    putData(a.Fil2ONIntegralTimeAddress, active ? s.Fil2OnHours.load() : 0);
    // The address is tested here because an unassigned word reads as 0, which would overwrite the
    // request.
    if (a.Fil1ResetFlagAddress != 0)
        s.Fil1ResetRequest = active ? getData(a.Fil1ResetFlagAddress) : 0;
    if (a.Fil2ResetFlagAddress != 0)
        s.Fil2ResetRequest = active ? getData(a.Fil2ResetFlagAddress) : 0;
    putData(a.Fil1ResetAnsAddress, active ? s.Fil1ResetDone.load() : 0);
    putData(a.Fil2ResetAnsAddress, active ? s.Fil2ResetDone.load() : 0);
}

void CPLCinterface::pollWordMode(std::stop_token st) {
    // Kept in a lambda so that its returns end just the polling; the closing writes below run
    // however it was left.
    auto passes = [&] {
        while (m_bPollRun.load() && !st.stop_requested()) {
            if (!pause(10, &st))
                return;
            // 199 passes and the pause before them, 10 ms each, put about two seconds between
            // watchdog steps, plus the time the library calls take.
            for (int pass = 0; pass < 199; ++pass) {
                if (!m_bPollRun.load() || st.stop_requested())
                    return;
                for (int n = 1; n <= kPlcSensors; ++n)
                    pollSensorWordMode(n);
                if (!pause(10, &st))
                    return;
            }
            WriteWatchdog();
            if (app_.AutoStartFlag)
                AliveCheck();
        }
    };
    passes();
    // The program ends: the plant reads every sensor as not connected (a
    // Remote flag left at 1 would outlive the program).
    for (int n = 1; n <= kPlcSensors; ++n)
        pollSensorWordMode(n, true);
}

int CPLCinterface::awaitPeerState(std::stop_token st) {
    std::uint32_t asked = plat::clock().tickMs();
    bool reported = false;
    int state = 0;
    // State 0 means no answer yet. The wait has no end of its own: it asks again after each retry
    // interval, logs that once per wait, and returns 0 only when the thread is to stop.
    while ((state = entries_.GetMode(0, 0)) == 0) {
        if (!m_bPollRun.load() || !pause(10, &st))
            return 0;
        // The unsigned difference stays right when the tick counter wraps.
        if (std::uint32_t(plat::clock().tickMs() - asked) >= kHandshakeRetryMs) {
            if (!reported && hooks_.logLine)
                hooks_.logLine(plat::cformat("PLC image mode: the PLC server has not answered for %u s; "
                                             "the transfer is asked for again",
                                             unsigned(kHandshakeRetryMs / 1000)));
            reported = true;
            entries_.PutMode(0, 0, 0);
            asked = plat::clock().tickMs();
        }
    }
    return state;
}

void CPLCinterface::handshake(std::stop_token st) {
    int seen[4] = {0, 0, 0, 0};
    for (;;) {
        if (!pause(10, &st) || !m_bPollRun.load())
            return;
        const int state = awaitPeerState(st);
        if (state == 0)
            return;
        if (state >= 1 && state <= 3)
            ++seen[state];
        // Done after two answers of 1, or one 1 together with a 2 or 3 in whichever order: 2, 3, 1
        // ends at the third answer. Until then each answer is followed by a new request.
        if (seen[1] >= 2 || (seen[1] >= 1 && (seen[2] >= 1 || seen[3] >= 1)))
            return;
        entries_.PutMode(0, 0, 0);
    }
}

void CPLCinterface::sendBlock(int n) {
    const int first = map_.of(n).BaseAddress;
    if (first == 0 || !entries_.PutRecipe)
        return;
    const int words = OutputWords();
    std::array<int, kImageRowWords> row{};
    for (int i = 0; i < words; ++i)
        row[std::size_t(i)] = image_[idx(n)][std::size_t(i)].load(std::memory_order_relaxed);
    entries_.PutRecipe(kDevice, first, words, row.data(), 0, 0, 0);
}

void CPLCinterface::pollImageMode(std::stop_token st) {
    // Per sensor: the five words last stored or written (Remote flag, the
    // two filament hours, the two reset answers), -1 so that the first pass
    // writes; and whether its block went out once. The words go to the
    // image row while the sensor is connected and straight to the PLC while
    // it is not: a value remembered on one path says nothing of the other,
    // so a change of the connected state forgets them (the 0 written
    // straight at a disconnect would otherwise leave the row's Remote 1 in
    // place when the sensor connects again in Local).
    std::array<std::array<int, 5>, kPlcSensors> last;
    for (auto& l : last)
        l.fill(-1);
    std::array<int, kPlcSensors> lastConnected;
    lastConnected.fill(-1);
    std::array<bool, kPlcSensors> written{};
    // A close's clear comes after its wait, when the sensor may be no
    // longer connected: its row at rest then leaves once more.
    std::array<unsigned, kPlcSensors> clearedSeen{};
    for (int k = 1; k <= kPlcSensors; ++k)
        clearedSeen[idx(k)] = clearedAfterWait_[idx(k)].load();
    std::uint32_t lastWatchdog = 0;
    int n = 1;
    auto sendRow = [&](int sensor) { sendBlock(sensor); };
    // A stop under way asks for no further transfer.
    while (m_bPollRun.load() && !stopping_.load() && !st.stop_requested()) {
        entries_.PutMode(0, 0, 0);
        std::uint32_t tick = plat::clock().tickMs();
        // The watchdog takes a turn of its own. The sensor number does not move on in that turn,
        // so the sensor is served in the next one and not skipped.
        if (std::uint32_t(tick - lastWatchdog) > 2000) {
            WriteWatchdog();
            if (map_.CCLinkIE_Check != 0)
                AliveCheck();
            lastWatchdog = tick;
        } else {
            SensorLinkState& s = app_.Link[std::size_t(n)];
            const plant::PlcSensorAddresses& a = map_.of(n);
            const int words = OutputWords();
            auto& mem = last[idx(n)];
            const int values[5] = {s.PlcDocPresent.load() ? s.PlcRemote.load() : 0, s.Fil1OnHours.load(),
                                   s.Fil2OnHours.load(), s.Fil1ResetDone.load(), s.Fil2ResetDone.load()};
            const int addresses[5] = {a.LocalRemoteAddress, a.Fil1ONIntegralTimeAddress, a.Fil2ONIntegralTimeAddress,
                                      a.Fil1ResetAnsAddress, a.Fil2ResetAnsAddress};
            if (written[idx(n)])
                for (int i = 0; i < words; ++i)
                    (void)getData(a.BaseAddress + i);
            const int connected = s.Connected.load() ? 1 : 0;
            // Read before the row is sent. A clear that ends after this point raises the count
            // again and is noticed on the sensor's next turn.
            const unsigned cleared = clearedAfterWait_[idx(n)].load();
            if (connected != lastConnected[idx(n)]) {
                // The close put the row at rest while the sensor was still
                // connected: that block leaves once more.
                if (connected == 0 && lastConnected[idx(n)] == 1)
                    sendRow(n);
                mem.fill(-1);
                lastConnected[idx(n)] = connected;
            }
            if (connected) {
                // Stored before the block is sent, so that the block leaving
                // now carries them rather than what the row held before.
                for (int k = 0; k < 5; ++k) {
                    if (values[k] != mem[std::size_t(k)]) {
                        storeImage(n, addresses[k], values[k]);
                        mem[std::size_t(k)] = values[k];
                    }
                }
                // A sensor without a base has no block. It also stays unmarked as written, so
                // nothing is read back or repeated for it.
                if (a.BaseAddress != 0) {
                    sendRow(n);
                    written[idx(n)] = true;
                }
                // The block just sent already carried these cleared words, so a later disconnect
                // need not send them again for this reason.
                clearedSeen[idx(n)] = cleared;
                if (s.PlcDocPresent.load()) {
                    if (a.Fil1ResetFlagAddress != 0)
                        s.Fil1ResetRequest = getData(a.Fil1ResetFlagAddress);
                    if (a.Fil2ResetFlagAddress != 0)
                        s.Fil2ResetRequest = getData(a.Fil2ResetFlagAddress);
                }
            } else {
                if (cleared != clearedSeen[idx(n)]) {
                    // The row carries the words the sensor left at rest and
                    // the single words as they stand now, which go out
                    // again after it.
                    if (written[idx(n)]) {
                        for (int k = 0; k < 5; ++k)
                            storeImage(n, addresses[k], values[k]);
                        sendRow(n);
                    }
                    // Forgetting the values makes the loop below write the single words again,
                    // after the block that has just covered them.
                    mem.fill(-1);
                    clearedSeen[idx(n)] = cleared;
                }
                for (int k = 0; k < 5; ++k) {
                    if (values[k] != mem[std::size_t(k)] && addresses[k] != 0) {
                        // Written only on a change. The mask keeps an hour count above 65535
                        // within one word; the unmasked value is what is remembered and compared.
                        entries_.PutCommand(kDevice, addresses[k], values[k] & 0xFFFF);
                        mem[std::size_t(k)] = values[k];
                    }
                }
            }
            // Goes round from the last sensor back to 1, one sensor per turn.
            n = n % kPlcSensors + 1;
        }
        if (!app_.NoldMode)
            handshake(st);
    }
    // The program ends: the last row of a sensor the thread sent (put at
    // rest by its close) leaves, and every sensor's words are written as
    // for one not connected, so the plant reads Local rather than the
    // Remote flag of the last block.
    for (int k = 1; k <= kPlcSensors; ++k) {
        if (lastConnected[idx(k)] == 1 ||
            (written[idx(k)] && clearedAfterWait_[idx(k)].load() != clearedSeen[idx(k)]))
            sendRow(k);
        const plant::PlcSensorAddresses& a = map_.of(k);
        const SensorLinkState& s = app_.Link[std::size_t(k)];
        const int values[5] = {0, s.Fil1OnHours.load(), s.Fil2OnHours.load(), s.Fil1ResetDone.load(),
                               s.Fil2ResetDone.load()};
        const int addresses[5] = {a.LocalRemoteAddress, a.Fil1ONIntegralTimeAddress, a.Fil2ONIntegralTimeAddress,
                                  a.Fil1ResetAnsAddress, a.Fil2ResetAnsAddress};
        // Written without comparing, since these are the last words the plant gets from here;
        // Remote is fixed at 0 in the list above.
        for (int i = 0; i < 5; ++i)
            if (addresses[i] != 0)
                entries_.PutCommand(kDevice, addresses[i], values[i] & 0xFFFF);
    }
}

// ------------------------------------------------------------------ DRN thread

void CPLCinterface::drnThread(std::stop_token st) {
    // Read once when the thread starts, so a change of the file takes effect at the next start.
    plat::IniDocument ini = plat::IniDocument::load(app_.SettingsFile("DRN.INI"));
    std::array<int, kPlcSensors> address{}, last{};
    for (int n = 1; n <= kPlcSensors; ++n)
        address[idx(n)] = ini.getInt("MVX_ADDRESS", "MVX_STATUS_" + std::to_string(n), 0);
    while (drnRun_.load() && !st.stop_requested()) {
        plat::clock().sleepMs(1);
        for (int n = 1; n <= kPlcSensors; ++n) {
            const SensorLinkState& s = app_.Link[std::size_t(n)];
            // Bit 0 says a document is present, and without one the word is 0. Filament, measuring
            // and error stop add 2, 4 and 8: a sensor measuring with its filament on gives 7.
            int w = 0;
            if (s.PlcDocPresent.load()) {
                w = 1;
                if (s.PlcFilamentOn.load())
                    w |= 2;
                if (s.Measuring.load())
                    w |= 4;
                if (s.PlcErrorStop.load())
                    w |= 8;
            }
            // Only changes are written. The remembered words start at 0, so a sensor that is
            // absent from the beginning is not written at all until its state changes.
            if (w != last[idx(n)] && address[idx(n)] != 0) {
                putData(address[idx(n)], w);
                last[idx(n)] = w;
            }
        }
    }
}
