// The image's name: a digest of the runtime folder and the folder's path,
// so that the images in /dev/shm tell whose they are, and the tests' images
// (their runtime folders lie in "corvane-test-..." folders) are told apart
// from those of programs running beside them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/plcimage/plc_image.h"
#include "tests/support/test_env.h"

TEST(PlcImageName, TheFoldersPathEndsTheName) {
    struct Case {
        std::string folder, tag;
    };
    const Case cases[] = {
        {"/run/user/1000/", "run.user.1000"},
        {"/tmp/corvane-test-Ab12Cd/plc-e2e3/rt/", "tmp.corvane-test-Ab12Cd.plc-e2e3.rt"},
        {"/tmp/a b/\xC3\xBC:x/", "tmp.a_b.___x"},   // a space, a two-byte letter, a colon
        {"/" + std::string(150, 'x') + "/end", std::string(92, 'x') + ".end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plcimage::RuntimeFolderTag(c.folder), c.tag) << c.folder;
}

TEST(PlcImageName, ATestsRuntimeFolderGivesANameOfTheTests) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    const std::string own = plcimage::DefaultImageName();
    const std::regex ofTests("^/corvane-plc-" + std::to_string(::getuid()) + "-[0-9a-f]{16}-.*corvane-test-.*$");
    EXPECT_TRUE(std::regex_match(own, ofTests)) << own;
    // Another folder of the same test: another image, also the tests'.
    const std::string runtime = testenv::makeTempDir("rt");
    ::chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string other = plcimage::DefaultImageName();
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_NE(other, own);
    EXPECT_TRUE(std::regex_match(other, ofTests)) << other;
    EXPECT_LE(other.size(), 255u);
}
