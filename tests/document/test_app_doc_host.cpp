// The application's settings as the documents read them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/varnix_app.h"
#include "document/app_doc_host.h"
#include "tests/support/test_env.h"

namespace {

class AppDocHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetProgramFolder(testenv::makeTempDir("dochost"));
        SetTheApp(&app);
    }
    void TearDown() override { SetTheApp(nullptr); }
    CVarnixMVXApp app;
};

}  // namespace

// The inspection texts come from "Inspect<type>.INI" of the program folder,
// found whatever the case of its name, like every other settings file.
TEST_F(AppDocHostTest, InspectionTextsFromAFileOfAnyCase) {
    const struct {
        int type;
        const char* fileName;
    } cases[] = {{3, "Inspect3.INI"}, {4, "inspect4.ini"}, {5, "INSPECT5.Ini"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        std::ofstream(app.ProgramFolder + c.fileName) << "[Step1]\nName=Leak check " << c.type << "\n";
        EXPECT_EQ(doc::appDocHost().inspectionText(1, c.type, "Step1", "Name"), "Leak check " + std::to_string(c.type));
    }
    EXPECT_EQ(doc::appDocHost().inspectionText(1, 6, "Step1", "Name"), "");
}
