// The reply parsers of the connect: type check, FC field, mass tables and the
// IM-AI table, fed arbitrary bytes as a control unit's reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sensorlink/connect/connect_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    SensorTypeEntry type{};
    type.commandMode = static_cast<std::int16_t>(size % 3);
    type.maxMass = static_cast<std::int16_t>(size % 2 ? 50 : 100);
    type.filamentCount = 2;
    int extended = 0;
    sensorconnect::CheckTypeReply(reply, type, static_cast<int>(size % 5), extended);
    double factor = 0;
    std::string why;
    sensorconnect::ParseFcFactor(reply, factor, why);
    doc::CalibrationEntry table[doc::kMaxMassNumber + 1]{};
    sensorconnect::ParseHexTable(reply, 255, table);
    sensorconnect::ParseDecimalTable(reply, 1, 100, table);
    sensorconnect::ParseDecimalTable(reply, 301, 100, table);
    doc::ImAiRow rows[doc::kImAiRows]{};
    sensorconnect::ParseImAiTable(reply, rows);
    sensorconnect::BuildImAiCommand(rows);
    const std::size_t half = size / 2;
    sensorconnect::CheckHeCalibrationDate(reply.substr(0, half), reply.substr(half));
    return 0;
}
