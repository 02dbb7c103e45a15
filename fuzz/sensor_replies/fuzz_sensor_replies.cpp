// Damaged replies and commands: the reply assembler, the checks, the log
// marks, the Control Panel's readings and the simulator's command parser
// must take any bytes without reading outside them; so must the field
// readers of the sensor window's own exchanges and the inspection's
// parameter rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inspection/inspection_steps.h"
#include "mainframe/panel_replies.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/reply_ring.h"
#include "sensorlink/transport/sensor_transport.h"
#include "sensorwindow/fc_fields.h"
#include "sensorwindow/reply_fields.h"
#include "tools/sensorsim/sim_sensor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int expected = static_cast<int>(static_cast<std::int8_t>(data[0]));
    const int sensor = data[1] % 34;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    sensorlink::ReplyAssembler a;
    a.setExpectedLength(expected);
    // Cut the input into datagrams at 0xFF bytes.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || static_cast<unsigned char>(bytes[i]) == 0xFF) {
            std::string_view d = bytes.substr(start, i - start);
            d = d.substr(0, d.find('\0'));
            a.assemble(d);
            start = i + 1;
        }
    }
    std::string reply;
    while (a.ring().pop(reply) >= -2 && a.ring().queued() > 0) {
    }

    sensorlink::CheckReplySum(bytes);
    sensorlink::CheckSensorReplyFrame(sensor, bytes);
    sensorlink::IsAcknowledged(bytes);
    sensorlink::FrameSensorNumber(bytes);
    sensorlink::commlog::MarkControlBytes(bytes);

    long hours = 0;
    panelreplies::OnTimeHours(bytes, hours);
    panelreplies::ZrAllowsEmission(bytes);
    panelreplies::Acknowledged(bytes);

    // Field readers of the sensor window's exchanges: one call per reader,
    // with what it reads passed on where another function takes it.
    double factor = 0;
    if (sensorwindow::ReadFcFactorField(bytes, factor))
        sensorwindow::FcFactorCommand(factor);
    std::array<std::uint8_t, 4> octets{};
    sensorwindow::ParseAddressReply(bytes, octets);
    sensorwindow::OnTimeHours(bytes);

    char small[24];
    sensorlink::CopyReplyText(bytes, small);

    // A parameter table row of the inspection, read as each maximum mass lays it out.
    static const int kMaxMasses[] = {50, 100, 200, 300};
    inspection::ParseParameterMaximum(std::string(bytes), data[0] % 120, data[1], kMaxMasses[data[1] & 3]);

    sensorsim::SimSensor sim(sensor == 0 ? 1 : sensor > 32 ? 32 : sensor);
    sim.handle(bytes.substr(0, 16));
    sim.handle("DD");
    return 0;
}
