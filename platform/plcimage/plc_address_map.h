#pragma once
// The PLC address file "PLCIF.INI" of the program folder, as the link, the
// bridge and the bit monitor read it: per sensor the word addresses of its
// inputs and outputs, the door-valve words, the watchdog and alive words,
// the lot-ID groups and the per-sensor pressure thresholds. An address of 0
// means "not configured": that word is neither read nor written.
#include <array>
#include <string>
#include <vector>

namespace plat {
class IniDocument;
}

namespace plcimage {

inline constexpr int kPlcSensors = 32;
inline constexpr int kImageRowWords = 920;   // words of one sensor's image row
inline constexpr int kMaxWordAddress = 0xFFFFFF;  // highest per-sensor word address taken from the file

// The 27 word addresses of [AddressSensor<n>].
struct PlcSensorAddresses {
    int PressAddress = 0, ValbeAddress = 0, SubstrateAddress = 0, DegasAddress = 0;
    int BaseAddress = 0, PPRatioAddress = 0, SPAlarmAddress = 0, DorskAlarmAddress = 0;
    int ModeAddress = 0, RcpUnitAddress = 0, DegasCompAddress = 0, Dorsk_FilRfAddress = 0;
    int TotalPressAddress = 0, CalibStartAddress = 0, CalibStatusAddress = 0, LocalRemoteAddress = 0;
    int Fil1ONIntegralTimeAddress = 0, Fil2ONIntegralTimeAddress = 0;
    int Fil1ResetFlagAddress = 0, Fil2ResetFlagAddress = 0;
    int Fil1ResetAnsAddress = 0, Fil2ResetAnsAddress = 0;
    int IdleProcessAddress = 0, DischargeAddress = 0, GasAlarmAddress = 0, StepAddress = 0;
    int CalcResultAddress = 0;
};

struct PlcAddressKey {
    const char* key;
    int PlcSensorAddresses::*field;
};
// The keys of [AddressSensor<n>] in file order.
extern const std::array<PlcAddressKey, 27> kPlcAddressKeys;

// The eight door-valve words of the fixed chamber layout.
struct DoorValveLayout {
    int H2B = 0, S3A = 0, S3B = 0, S4A = 0, S4B = 0, S5A = 0, S5B = 0, STA = 0;
};

struct PlcAddressMap {
    // The map of an empty file: no addresses, both option flags on, the
    // thresholds 1.2 and 0.01.
    PlcAddressMap() {
        SubNo_Flag.fill(1);
        LotId_Flag.fill(1);
        TVL.fill(1.2f);
        OtherThanTVL.fill(0.01f);
    }
    DoorValveLayout DoorValve;
    std::array<int, kPlcSensors> DoorValveAddress{};        // [n-1], cluster layout
    std::array<PlcSensorAddresses, kPlcSensors> Sensor{};   // [n-1]
    std::array<int, kPlcSensors> SubNo_Flag{}, LotId_Flag{};
    std::array<float, kPlcSensors> TVL{}, OtherThanTVL{};
    int WATCH_DOC = 0;
    int WATCH_DOC_Ver3 = 0;          // kept as 16 bits
    int STLotId_Max = 0;
    int CCLinkIE_Check = 0;
    std::array<int, 10> LotIDAddress{};                     // groups 1..10 at [k-1]
    int Lot_Glass_ID_Enable = 0;
    std::array<int, kPlcSensors> LotIDStrAddress{}, GlassIDStrAddress{};

    const PlcSensorAddresses& of(int sensor) const { return Sensor[std::size_t(sensor - 1)]; }
};

// Reads the address file. `perSensorDoorValves` (PlcFlag and ClusterFlag)
// chooses the 32 per-sensor door-valve keys over the eight fixed-layout ones.
// Missing keys give their defaults (addresses 0, both option flags 1, the
// thresholds 1.2 and 0.01); a threshold that is no number gives 0.
PlcAddressMap ReadAddressMap(const plat::IniDocument& ini, bool perSensorDoorValves);

// An output word group of one sensor: its key, first word and word count.
struct OutputGroup {
    const char* key;
    int address;
    int words;
};
// The configured output groups of `a` that image mode cannot send, because
// they do not lie wholly inside the block it sends (BaseAddress ..
// BaseAddress + blockWords - 1). `alarmRows` words start at SPAlarmAddress
// and `calcWords` at CalcResultAddress.
std::vector<OutputGroup> OutputsOutsideBlock(const PlcSensorAddresses& a, int blockWords, int alarmRows,
                                             int calcWords);

// The address file's path in the program folder (which ends with '/').
std::string AddressFilePath(const std::string& programFolder);

}  // namespace plcimage
