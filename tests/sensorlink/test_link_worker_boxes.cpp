// A command thread that shows a message box while the window thread joins
// it (a disconnect, the program shutting down): the box answers itself with
// its default instead of waiting for a thread that cannot show it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/varnix_app.h"
#include "platform/core/sync.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "tests/sensorlink/link_test_support.h"

namespace ui = plat::ui;

namespace {

class LinkWorkerBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetPromptBackend(&prompts);
        transport.answer = [](const std::string& frame) {
            return linktest::reply(sensorlink::FrameSensorNumber(frame), "125,007,00,");
        };
        link = std::make_unique<CSensorLink>(app, &transport);
    }
    void TearDown() override {
        link.reset();
        ui::SetPromptBackend(nullptr);
    }

    ui::ScriptedBackend prompts;
    CVarnixMVXApp app;
    linktest::FakeTransport transport;
    std::unique_ptr<CSensorLink> link;
};

}  // namespace

TEST_F(LinkWorkerBoxes, BoxOfACommandThreadTakesItsDefaultWhileTheWindowThreadJoins) {
    prompts.PushAnswer(ui::IDOK);  // would answer a box that was shown
    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<bool> joining{false};
    std::atomic<int> answer{0};
    // The reply's report reaches code that may box (a full log folder, a
    // plant link error): it waits until the window thread is joining it.
    link->hooks().post = [&](unsigned, std::uintptr_t, std::intptr_t) {
        for (int i = 0; i < 300 && !plat::isInBlockingWait(windowThread); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        joining = plat::isInBlockingWait(windowThread);
        if (joining)  // never shown otherwise: the test would hang instead of failing
            answer = ui::MessageBox("Sensor2\nThe communication error occurred by Degas", "Communication error",
                                    ui::MB_OKCANCEL | ui::MB_DEFBUTTON2);
    };
    app.Link[2].Connected = 1;
    app.Link[2].Measuring = 1;
    link->StartDegasCommand(2, 7);
    link->WaitForCommandThreads();
    EXPECT_TRUE(joining) << "the command thread was joined without the layer's join";
    EXPECT_EQ(answer.load(), ui::IDCANCEL);
    EXPECT_EQ(prompts.PendingAnswers(), 1u) << "nothing was shown, so nothing was answered";
}
