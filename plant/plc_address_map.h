#pragma once
// The address map lives with the image library (the bridge reads the file too).
#include "platform/plcimage/plc_address_map.h"

namespace plant {
using plcimage::AddressFilePath;
using plcimage::DoorValveLayout;
using plcimage::kImageRowWords;
using plcimage::kPlcAddressKeys;
using plcimage::kPlcSensors;
using plcimage::PlcAddressKey;
using plcimage::PlcAddressMap;
using plcimage::PlcSensorAddresses;
using plcimage::ReadAddressMap;
}  // namespace plant
