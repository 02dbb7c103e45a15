#pragma once
// The rules of the connect that need no sensor, window or link: reply
// parsers, the type check of the "CS" reply, key choices, the SEM and recipe
// checks, the He calibration date count and the SEM adjustment history.
// Every parser checks its offsets against the reply it is given.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/sensor_tables.h"
#include "document/varnix_doc.h"

class CVarnixMVXApp;

namespace sensorconnect {

struct SemAdjustRecord;

// "TVL", "WDZ" or "OTH": the suffix of the protection keys, the same for
// reading at connect and writing back.
std::string ProtectionSuffix(int commandMode, int headFamily, int typeIndex);
// "EmissionCurrentWDZ" (family 3), "EmissionCurrentLPX" (4, 5), else "...OTH".
std::string EmissionCurrentKey(int headFamily);

// Result of the type check of a "CS" reply.
enum class TypeCheck { Accepted, Mismatch, ReplyError };
// `reply` is the whole checked reply; `extended` receives ExtendedTypeReply.
TypeCheck CheckTypeReply(std::string_view reply, const SensorTypeEntry& type, int typeGM, int& extended);

// "IL1" or "IL0" for the sensor's settings.
std::string ChooseInterlockCommand(const CVarnixMVXApp& app, int sensor);

// DAC values of masses 0..top from the 1,288-byte hexadecimal table.
bool ParseHexTable(std::string_view reply, int top, doc::CalibrationEntry* table);
// `count` values of a decimal table reply (749 or 389 bytes) for masses first..
bool ParseDecimalTable(std::string_view reply, int first, int count, doc::CalibrationEntry* table);
// The 20 rows of a "DP80" reply; all rows 0 gives the eight default rows.
bool ParseImAiTable(std::string_view reply, doc::ImAiRow* rows);
// The one download command of 20 "IM..WF..WS..SI..AI.." groups.
std::string BuildImAiCommand(const doc::ImAiRow* rows);

// Whether the Ar coefficient applies to the sensor (a Trend recipe in
// pressure that measures m/z 36 and 40 on a command-mode-2 head with TypeGM
// 1 and the "ArCoef" option on); sets the application's and the document's
// Ar state (flag and the recipe channels of masses 36 and 40).
int CheckArCoefChannels(CVarnixMVXApp& app, CVarnixMVXDoc& doc);

// The FC factor after "CD(FC)=" in a "DP2" reply: c2.c3c4e+c5 of the five
// characters; false (with `why`) when it is missing, short, not digits or 0.
bool ParseFcFactor(std::string_view reply, double& factor, std::string& why);
// SensFC1 of a pressure unit and head family.
double NominalFcSensitivity(int unit, int headFamily);

// SEM setting within the type's limits, collector FC without SEM, filament 1
// for a one-filament head. `appCollector` is the application's setting.
void ClampSemSetting(CVarnixMVXDoc& doc, int& appCollector);
// Whether the recipe of `slot` can run on the document's sensor type; slots
// outside the table are refused.
bool IsRecipeCompatible(CVarnixMVXDoc& doc, const CVarnixMVXApp& app, int slot);

// Days from `setDate` to `today` ("%4d/%02d/%02d"), both included; 0 when a
// date is malformed, -1 when today lies before the set date.
int CheckHeCalibrationDate(std::string_view setDate, std::string_view today);
// The SEM adjustment history (line 1 a header): 1 when records were read and
// the file ended normally. At most 100 records are kept, each field cut.
int ReadSemAdjustFile(const std::string& path, std::vector<SemAdjustRecord>& out);

}  // namespace sensorconnect
