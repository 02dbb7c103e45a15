/*
 * Gives each test its own application object, connected in SetUp to a temporary folder, a message
 * recorder and a profile before the test body runs. A test writes the files it needs into that
 * folder, makes its calls on the application, and then reads the recorder's list. The recorder's
 * preset answer decides what the application is told the operator chose, so a test changes it
 * before the call concerned.
 */
#pragma once
// Shared fixture of the application-object tests: a fresh application
// object pointed at a private program folder and profile, with the
// operator's messages recorded instead of shown.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "tests/support/test_env.h"

struct RecordedMessage {
    std::string text, caption;
    unsigned type;
};

class RecordingMessages : public AppMessages {
public:
    int messageBox(const std::string& text, const std::string& caption, unsigned type) override {
        shown.push_back({text, caption, type});
        return answer;
    }
    std::vector<RecordedMessage> shown;
    int answer = appmsg::IdYes;
    bool sawCaption(const std::string& c) const {
        for (const auto& m : shown)
            if (m.caption == c) return true;
        return false;
    }
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("app");
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(dir);
        app->SetMessages(&messages);
        profile = std::make_unique<plat::RegistryProfile>(dir + "profile.ini");
        app->Profile = profile.get();
    }

    void writeFile(const std::string& name, const std::string& bytes) {
        // Binary mode writes the bytes as given, without line-end conversion, and an existing file
        // is replaced.
        std::ofstream out(dir + name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    void writeIni(const std::string& text) { writeFile("CorvaneRGA.INI", text); }
    static plat::IniDocument ini(const std::string& text) { return plat::IniDocument::parse(text); }

    // Members are destroyed in reverse order, so the application goes first, while the profile and
    // recorder it was given pointers to still exist. Keep app last.
    std::string dir;
    RecordingMessages messages;
    std::unique_ptr<plat::RegistryProfile> profile;
    std::unique_ptr<CVarnixMVXApp> app;
};
