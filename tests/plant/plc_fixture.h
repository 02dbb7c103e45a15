/*
 * Gives each test a fresh application object with PlcFlag set and a link that calls the fake
 * library through a binder table. A test fills docs and map, hands the map over with applyMap and
 * opens the link without worker threads, so its calls run in the test's own thread. Status events
 * and message boxes are collected in vectors for checking.
 */
#pragma once
// A PLC link over the recording library, with fake documents per sensor and
// a manual clock, for the word and start-up tests.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "plant/plc_interface.h"
#include "platform/core/clock.h"
#include "tests/plant/fake_doc.h"
#include "tests/plant/fake_kavlet.h"

struct StatusEvent {
    int sensor, bit;
    bool on;
    int reason;
};

class PlcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fakeplc::reset();
        app = std::make_unique<CVarnixMVXApp>();
        app->PlcFlag = 1;
        binder = fakeplc::binder();
        link = std::make_unique<CPLCinterface>(*app, &binder);
        link->hooks().document = [this](int n) -> plant::PlcDocView* {
            return docs[std::size_t(n)] ? &*docs[std::size_t(n)] : nullptr;
        };
        link->hooks().writeStatusEvent = [this](int n, int bit, bool on, int reason) {
            events.push_back({n, bit, on, reason});
        };
        link->hooks().messageBox = [this](const std::string& t) { boxes.push_back(t); };
    }
    // The hooks use docs, events and boxes, which are declared after link and so would be
    // destroyed before it. Resetting the link here lets it go while they still exist.
    void TearDown() override { link.reset(); }

    void open() {
        plcimage::KavletEntries e;
        for (const char* n : plcimage::kKavletExports)
            e.Set(n, binder.Resolve(n));
        link->OpenWithoutThreads(e);
    }
    // A second call for the same sensor starts again with a fresh document. A test that changes
    // the document afterwards calls publish(n) to hand the new state over.
    FakeDoc& doc(int n) {
        docs[std::size_t(n)].emplace();
        app->Link[std::size_t(n)].Connected = 1;
        link->PublishSensorState(n);
        return *docs[std::size_t(n)];
    }
    void publish(int n) { link->PublishSensorState(n); }
    // Sensors count from 1 and map.Sensor from 0, so addr(1) is Sensor[0]. Call applyMap() after a
    // change.
    plant::PlcSensorAddresses& addr(int n) { return map.Sensor[std::size_t(n - 1)]; }
    void applyMap() { link->SetAddressMap(map); }
    void imageMode() {
        app->VirtualFlag = 0;
        app->CCLinkFlg = 0;
    }

    plat::ManualClock clock;
    plat::ScopedClock scoped{clock};
    std::unique_ptr<CVarnixMVXApp> app;
    plcimage::TableBinder binder;
    std::unique_ptr<CPLCinterface> link;
    // 33 slots let sensor numbers 1 to 32 be used as the index directly.
    std::array<std::optional<FakeDoc>, 33> docs;
    plant::PlcAddressMap map;
    std::vector<StatusEvent> events;
    std::vector<std::string> boxes;
};
