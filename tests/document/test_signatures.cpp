/*
 * Checks that a data file's signature text and its format version agree in both directions: known
 * signatures give their version and variant mark, near misses give nothing, and the fixture
 * writer's signatures map back to the version asked for. The fixed-text test runs the clean-up in
 * place on a six-byte field, which must come out unchanged or empty.
 */
#include <gtest/gtest.h>

#include "document/data_file_format.h"
#include "tests/document/fixture_writer.h"

namespace {

TEST(DocSignatures, EveryKnownSignatureSelectsItsVersion) {
    const std::pair<const char*, int> table[] = {
        {"KESTO MVX3 2", 0}, {"KESTO MVX3 4", 1}, {"KESTO MVX3 5", 2}, {"KESTO MVX3 6", 3},
        {"KESTO VarnixMVX 1", 4}, {"KESTO VarnixMVX 2", 5}, {"KESTO VarnixMVX 4", 7},
    };
    int count = 0;
    for (auto [sig, version] : table) {
        auto info = doc::VersionFromSignature(sig);
        ASSERT_TRUE(info) << sig;
        EXPECT_EQ(info->version, version) << sig;
        EXPECT_FALSE(info->variant);
        ++count;
    }
    // From number 6 on, the version is the number plus 3: 6 gives 9 and 23 gives 26. 4052 lies
    // outside this rule; it shares version 18 with number 15 and differs in the variant mark.
    for (int n = 6; n <= 23; ++n) {
        const std::string sig = "KESTO VarnixMVX " + std::to_string(n);
        auto info = doc::VersionFromSignature(sig);
        ASSERT_TRUE(info) << sig;
        EXPECT_EQ(info->version, n + 3);
        EXPECT_FALSE(info->variant);
        ++count;
    }
    auto variant = doc::VersionFromSignature("KESTO VarnixMVX 4052");
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->version, 18);
    EXPECT_TRUE(variant->variant);
    // 7 table rows, 18 numbers from the loop and the variant make 26.
    EXPECT_EQ(count + 1, 26);
}

TEST(DocSignatures, ForeignAndNearMissSignaturesAreRefused) {
    for (const char* sig : {"KESTO VarnixMVX 3", "KESTO VarnixMVX 5", "KESTO VarnixMVX 24", "KESTO VarnixMVX 06",
                            "KESTO VarnixMVX 23 ", "kesto VarnixMVX 23", "KESTO MVX3 3", "KESTO MVX3 1",
                            "KESTO VarnixMVX ", "KESTO VarnixMVX -7", "KESTO VarnixMVX 0", "", "PK\x03\x04"})
        EXPECT_FALSE(doc::VersionFromSignature(sig)) << sig;
}

TEST(DocSignatures, TheTestGeneratorAgreesWithTheTable) {
    for (int v : {0, 1, 2, 3, 4, 5, 7, 9, 17, 26}) {
        auto info = doc::VersionFromSignature(fixture::signatureOf(v));
        ASSERT_TRUE(info) << v;
        EXPECT_EQ(info->version, v);
    }
    EXPECT_EQ(fixture::signatureOf(26), doc::kCurrentSignature);
}

TEST(DocFixedText, KeptOnlyWhenPrintableAndTerminated) {
    struct Case { const char* bytes; std::size_t size; bool kept; };
    // The second literal is split because \x01C would be read as one hex escape.
    const Case cases[] = {
        {"ABC\0\0\0", 6, true},
        {"AB\x01" "C\0\0", 6, false},
        {"AB\x7F\0\0\0", 6, false},
        {"ABCDEF", 6, false},          // no NUL within the field
        {"ABCDE\0", 6, true},
        {"\0\0\0\0\0\0", 6, true},
    };
    for (const Case& c : cases) {
        char field[6];
        std::memcpy(field, c.bytes, 6);
        doc::SanitizeFixedText(field, c.size);
        if (c.kept) EXPECT_EQ(std::memcmp(field, c.bytes, 6), 0) << c.bytes;
        else EXPECT_EQ(field[0], '\0') << c.bytes;
    }
}

}  // namespace
