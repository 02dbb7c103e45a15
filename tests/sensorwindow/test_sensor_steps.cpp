// The steps of a sensor's window under way: what a box opening now would
// hold, and what waits for the steps to return; the prompt gate that goes
// by them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/sensor_steps.h"

#include <thread>

using sensorwindow::BoxWouldHoldSensor;
using sensorwindow::RunAfterSensorSteps;
using sensorwindow::SensorStep;

TEST(SensorSteps, ABoxHoldsOnlyAMeasuringUnitInsideItsStep) {
    struct Case {
        bool step, measuring, stopAsked, held;
    } cases[] = {
        {true, true, false, true},     // inside a reply or timer step of a measuring unit
        {true, true, true, false},     // the stop ("SP") was asked
        {true, false, false, false},   // silent, its polling stopped, or not measuring
        {false, true, false, false},   // no step under way
    };
    for (const Case& c : cases) {
        CVarnixMVXApp app;
        app.Link[3].Measuring = c.measuring ? 1 : 0;
        app.Link[3].StopRequested = c.stopAsked ? 1 : 0;
        std::unique_ptr<SensorStep> step = c.step ? std::make_unique<SensorStep>(3) : nullptr;
        EXPECT_EQ(!BoxWouldHoldSensor(app).empty(), c.held)
            << c.step << c.measuring << c.stopAsked << " " << BoxWouldHoldSensor(app);
        EXPECT_EQ(sensorwindow::SensorStepUnderWay(3), c.step);
    }
}

TEST(SensorSteps, WhatWaitsRunsAfterTheLastStepInOrderUnlessItsWindowWent) {
    std::vector<std::string> ran;
    QObject window;
    auto gone = std::make_unique<QObject>();
    {
        const SensorStep outer(2);
        {
            const SensorStep inner(5);   // a nested step of another sensor
            RunAfterSensorSteps(&window, [&] { ran.push_back("first"); });
            RunAfterSensorSteps(gone.get(), [&] { ran.push_back("dropped"); });
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.empty()) << "a step is still under way";
        RunAfterSensorSteps(&window, [&] { ran.push_back("second"); });
    }
    gone.reset();
    EXPECT_TRUE(ran.empty()) << "not inside the step that ended";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

// The gate opens a prompt at once only when no measuring unit's step is
// under way; otherwise after the steps. A prompt posted from another thread
// takes the same way once it reaches the window thread.
TEST(PromptGate, APromptWaitsOnlyForAMeasuringUnitsStep) {
    CVarnixMVXApp app;
    sensorwindow::PromptGate& gate = sensorwindow::PromptGate::Instance();
    gate.Watch(&app);
    QObject window;
    std::vector<std::string> ran;
    app.Link[4].Measuring = 0;
    {
        const SensorStep step(4);   // a step of a unit that does not measure
        gate.Ask(&window, [&] { ran.push_back("not measuring"); });
        EXPECT_EQ(ran, (std::vector<std::string>{"not measuring"}));
    }
    ran.clear();
    app.Link[4].Measuring = 1;
    {
        const SensorStep step(4);
        EXPECT_FALSE(gate.WouldHold().empty());
        gate.Ask(&window, [&] { ran.push_back("measuring"); });
        // From a link's thread while the step runs.
        std::thread([&] { gate.Post(&window, [&] { ran.push_back("posted"); }); }).join();
        // The step lets the window's events run (an exchange between its
        // attempts): nothing opens inside it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.empty()) << ran.front();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"measuring", "posted"}));
    ran.clear();
    // No step under way: at once; after the steps: on the next pass.
    gate.Ask(&window, [&] { ran.push_back("now"); });
    gate.AskAfterSteps(&window, [&] { ran.push_back("later"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "later"}));
    gate.Watch(nullptr);
}
