/*
 * Answers the split data files' questions from the application's settings and from the PLC link's
 * address map, and passes their alarm and identifier requests on to the link. ThePlcLink() is
 * asked at each call and may give null: the per-sensor flags then count as set, and requests to
 * the link do nothing.
 */
#include "plant/plc_split_services.h"

#include <cstring>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/plc_interface.h"
#include "platform/core/paths.h"

namespace plant {

namespace {
bool validSensor(int n) { return n >= 1 && n <= kPlcSensors; }
}  // namespace

bool PlcSplitServices::lotFilesOn(int sensor) {
    const CPLCinterface* plc = ThePlcLink();
    // Sensor numbers start at 1 and the flag table at 0, so sensor 1 reads element 0. Without a
    // link, or for a number outside the table, 1 leaves the decision to the application's setting.
    const int flag = plc && validSensor(sensor) ? plc->AddressMap().LotId_Flag[std::size_t(sensor - 1)] : 1;
    return flag != 0 && app_.MakeResultFolder_AtRemote_Lot_f != 0;
}

bool PlcSplitServices::substrateFilesOn(int sensor) {
    const CPLCinterface* plc = ThePlcLink();
    const int flag = plc && validSensor(sensor) ? plc->AddressMap().SubNo_Flag[std::size_t(sensor - 1)] : 1;
    return flag != 0 && app_.MakeResultFolder_AtRemote_Glass_f != 0;
}

bool PlcSplitServices::hourFilesOn(int) { return app_.MakeResultFolder_AtRemote_Hour_f != 0; }
bool PlcSplitServices::autoCsvSaveFlag() { return app_.Auto_CSV_Save_Flag == 1; }

std::string PlcSplitServices::autoCsvSavePath() {
    // The length is bounded by the member's size, so a path that fills it without a terminating
    // zero is not read past its end.
    return std::string(app_.Auto_CSV_Save_Path, strnlen(app_.Auto_CSV_Save_Path, sizeof app_.Auto_CSV_Save_Path));
}

double PlcSplitServices::semVoltage(const CVarnixMVXDoc& d) { return acq::GetSemVoltage(d); }

bool PlcSplitServices::plcFlag() { return app_.PlcFlag != 0; }
bool PlcSplitServices::ccLinkFlag() { return app_.CCLinkFlg != 0; }
bool PlcSplitServices::autoStartFlag() { return app_.AutoStartFlag != 0; }

int PlcSplitServices::dpgaRange(int sensor) {
    // This table is indexed by the sensor number itself, unlike the flag tables above, hence the
    // strict comparison with its size.
    if (sensor < 1 || sensor >= int(app_.Sensor.size())) return 1;
    return app_.Sensor[std::size_t(sensor)].Ana1PRange;
}

std::string PlcSplitServices::programFolder() { return app_.ProgramFolder; }

void PlcSplitServices::readLotAndGlassId(CVarnixMVXDoc& d) {
    if (CPLCinterface* plc = ThePlcLink()) plc->ReadLotAndGlassId(d.SensorNumber);
}

void PlcSplitServices::setDiskFullBit(int sensor, bool on) {
    if (CPLCinterface* plc = ThePlcLink()) plc->SetAlarmBit(sensor, 8, on, 0);
}

void PlcSplitServices::clearAlarmsAfterFileError(CVarnixMVXDoc& d, bool scan) {
    // The alarm states themselves are the alarm judgement's; the plant words
    // follow them.
    if (clearAlarmStates) {
        clearAlarmStates(d, scan);
        return;
    }
    // Without the callback only a scan's words are rewritten; other calls change nothing.
    if (!scan) return;
    if (CPLCinterface* plc = ThePlcLink()) {
        plc->WriteGasAlarmWords(d.SensorNumber);
        plc->WriteCalcAlarmWords(d.SensorNumber);
    }
}

}  // namespace plant
