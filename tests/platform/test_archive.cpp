/*
 * Checks the binary archive format from both sides: what ArchiveWriter puts out byte for byte, and
 * what ArchiveReader makes of good, cut and oversized input. Most tests write a few items to
 * memory, compare the buffer with literal bytes, then read the items back in the same order, since
 * the data carries no type tags and a read of the wrong kind would misplace all that follow.
 * Others hand the reader literal bytes, or go through real files by open, append, flush, close and
 * windowed reading. Failure is a state that lasts on either object, so tests can run several calls
 * and look at ok() afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/core/archive.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "tests/support/test_env.h"

using namespace plat;

namespace {

// Takes ints so that hex values and character literals mix freely in one list. The cast keeps just
// the low eight bits, so a value above 255 would be cut silently.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

}  // namespace

TEST(Archive, ElementaryTypesAreLittleEndian) {
    ArchiveWriter w;
    w.writeByte(0xAB);
    w.writeInt16(-2);
    w.writeInt32(0x01020304);
    w.writeFloat(1.0f);
    w.writeDouble(-2.0);
    w.writeInt64(-1);
    // Literal bytes pin the format itself; a round trip alone would still pass if writer and
    // reader shared the same wrong byte order. For instance -2 as 16 bits is 0xFFFE, stored FE FF,
    // and 1.0f is 0x3F800000, stored 00 00 80 3F.
    EXPECT_EQ(w.buffer(), bytesOf({0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F,
                                   0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF}));
    // 1 + 2 + 4 + 4 + 8 + 8 bytes, with no padding between items.
    EXPECT_EQ(w.position(), 27u);
    ArchiveReader r(w.buffer());
    EXPECT_EQ(r.readByte(), 0xAB);
    EXPECT_EQ(r.readInt16(), -2);
    EXPECT_EQ(r.readInt32(), 0x01020304);
    EXPECT_EQ(r.readFloat(), 1.0f);
    EXPECT_EQ(r.readDouble(), -2.0);
    EXPECT_EQ(r.readInt64(), -1);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(Archive, StringLengthPrefixes) {
    // Lengths sit on both sides of each change of prefix form. Up to 254 one byte is enough; 255
    // is 0xFF plus 16 bits. The 16-bit form stops at 65533, because 0xFFFE there marks UTF-16 text
    // and 0xFFFF announces a 32-bit length, so 65534 already needs the long form. 70000 is
    // 0x11170, stored 70 11 01 00.
    struct Case { std::size_t length; std::vector<std::uint8_t> prefix; } cases[] = {
        {0, bytesOf({0x00})},
        {254, bytesOf({0xFE})},
        {255, bytesOf({0xFF, 0xFF, 0x00})},
        {65533, bytesOf({0xFF, 0xFD, 0xFF})},
        {65534, bytesOf({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, bytesOf({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        // A repeating alphabet instead of one letter makes shifted or misplaced text show up in
        // the comparison.
        for (std::size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        ArchiveWriter w;
        w.writeString(text);
        const auto& b = w.buffer();
        // Has to be an ASSERT: std::equal below reads as many bytes from b as the prefix has, and
        // would run past the end of a shorter buffer.
        ASSERT_EQ(b.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin())) << c.length;
        ArchiveReader r(b);
        EXPECT_EQ(r.readString(), text) << c.length;
        EXPECT_TRUE(r.ok() && r.atEnd()) << c.length;
    }
}

TEST(Archive, Utf16StringsAreReadAsUtf8) {
    // 0xFF 0xFFFE, then a one-byte count of 16-bit units: "Aé€😀".
    ArchiveReader r(bytesOf({0xFF, 0xFE, 0xFF, 0x05, 'A', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00,
                             0xDE, 0x07}));
    // Five units give four characters, as the last one is the surrogate pair D83D DE00, which
    // becomes a single four-byte UTF-8 sequence. The 0x07 behind the text proves that exactly ten
    // bytes of units were consumed.
    EXPECT_EQ(r.readString(), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(r.readByte(), 7);
    EXPECT_TRUE(r.ok());
    // Longer count forms behind the marker: 0xFF + 16-bit, and 0xFF 0xFFFF + 32-bit.
    std::vector<std::uint8_t> mid = bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01});
    for (int i = 0; i < 256; ++i) {
        mid.push_back('z');
        mid.push_back(0);
    }
    ArchiveReader r2(mid);
    EXPECT_EQ(r2.readString(), std::string(256, 'z'));
    EXPECT_TRUE(r2.ok() && r2.atEnd());
    ArchiveReader r3(bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'q', 0}));
    EXPECT_EQ(r3.readString(), "q");
    EXPECT_TRUE(r3.ok() && r3.atEnd());
    // A lone surrogate becomes the replacement character.
    ArchiveReader r4(bytesOf({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8}));
    EXPECT_EQ(r4.readString(), "\xEF\xBF\xBD");
}

TEST(Archive, TimeForms) {
    ArchiveWriter w;
    w.writeTime(1704164645);
    w.writeRawTime(-3);
    // writeTime puts the 32-bit marker 0x8000000A before a 64-bit value, 12 bytes in all;
    // writeRawTime stores the bare 8 bytes. The reader must therefore know which of the two was
    // written.
    EXPECT_EQ(w.buffer(), bytesOf({0x0A, 0x00, 0x00, 0x80, 0x25, 0x7D, 0x93, 0x65, 0, 0, 0, 0,
                                   0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ArchiveReader r(w.buffer());
    EXPECT_EQ(r.readTime(), 1704164645);
    EXPECT_EQ(r.readRawTime(), -3);
    EXPECT_TRUE(r.ok() && r.atEnd());
    // Legacy form: any other first value is itself a signed 32-bit time.
    struct Case { std::vector<std::uint8_t> bytes; std::int64_t want; } legacy[] = {
        {bytesOf({0x25, 0x7D, 0x93, 0x65}), 1704164645},
        {bytesOf({0xFF, 0xFF, 0xFF, 0xFF}), -1},
        {bytesOf({0x09, 0x00, 0x00, 0x80}), -2147483639},
    };
    // The last case, 0x80000009, is one below the marker and must still come back as a time. Each
    // input is four bytes long, so atEnd() also shows that no 64-bit value was looked for.
    for (const auto& c : legacy) {
        ArchiveReader l(c.bytes);
        EXPECT_EQ(l.readTime(), c.want);
        EXPECT_TRUE(l.ok() && l.atEnd());
    }
}

TEST(Archive, CharFieldsAndReservedBlocks) {
    ArchiveWriter w;
    // A fixed field has no length prefix: "abc" is filled up with zeros to 6 bytes, and "abcdefgh"
    // is cut to 4 with no terminator.
    w.writeChars("abc", 6);
    w.writeChars("abcdefgh", 4);
    w.writeZeros(1024);
    w.writeByte(9);
    ASSERT_EQ(w.buffer().size(), 6u + 4 + 1024 + 1);
    ArchiveReader r(w.buffer());
    // readChars keeps the zero padding, so the expected string needs its explicit length; built
    // from the literal alone it would end at "abc".
    EXPECT_EQ(r.readChars(6), std::string("abc\0\0\0", 6));
    EXPECT_EQ(r.readChars(4), "abcd");
    r.skip(1024);
    EXPECT_EQ(r.readByte(), 9);
    EXPECT_TRUE(r.ok() && r.atEnd());
}

TEST(Archive, TruncatedInputIsAnError) {
    ArchiveWriter w;
    w.writeString("hello");
    w.writeTime(12345);
    w.writeDouble(1.5);
    w.writeChars("xy", 8);
    const auto& full = w.buffer();
    // The whole data is 6 + 12 + 8 + 8 = 34 bytes, and cuts from 0 to 33 are tried. Even a cut
    // exactly between two items, such as at 6, has to fail, because a later read then finds
    // nothing.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        ArchiveReader r(std::vector<std::uint8_t>(full.begin(), full.begin() + cut));
        r.readString();
        r.readTime();
        r.readDouble();
        r.readChars(8);
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_FALSE(r.error().empty());
        // Sticky: later reads give zero and stay failed.
        EXPECT_EQ(r.readInt32(), 0);
        EXPECT_EQ(r.readString(), "");
        // After a failure nothing counts as left, even if unread bytes remain, so a loop driven by
        // remaining() ends.
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(Archive, HostileLengthsFailWithoutAllocating) {
    struct Case { const char* what; std::vector<std::uint8_t> bytes; } cases[] = {
        {"4 GB string", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"64 kB string, 2 bytes there", bytesOf({0xFF, 0xFD, 0xFF, 'a', 'b'})},
        {"4 G UTF-16 units", bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"marker twice", bytesOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0})},
        {"odd UTF-16 tail", bytesOf({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b'})},
    };
    // A refused string comes back empty, not as the part that was there: with a length of 65533
    // and two bytes present, "ab" is not returned. The odd tail promises two units, four bytes,
    // and has three.
    for (const auto& c : cases) {
        ArchiveReader r(c.bytes);
        EXPECT_EQ(r.readString(), "") << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
    }
    ArchiveReader limited(bytesOf({0x05, 'a', 'b', 'c', 'd', 'e'}));
    // All five characters are present here; only the limit of 4 makes the read fail.
    EXPECT_EQ(limited.readString(4), "");
    EXPECT_FALSE(limited.ok()) << "caller's limit enforced";
    ArchiveReader chars(bytesOf({1, 2, 3}));
    EXPECT_EQ(chars.readChars(std::size_t{1} << 40), "");
    EXPECT_FALSE(chars.ok());
    ArchiveReader skipping(bytesOf({1, 2, 3}));
    // Skipping past the end is an error and does not simply stop at the end.
    skipping.skip(SIZE_MAX);
    EXPECT_FALSE(skipping.ok());
}

TEST(Archive, FileRoundTripAndErrors) {
    std::string dir = testenv::makeTempDir("arc");
    ArchiveWriter w;
    ASSERT_TRUE(w.open(dir + "data.kzt"));
    w.writeString("KESTO VarnixMVX 23");
    w.writeInt32(7);
    // One length byte, 18 characters and a 4-byte integer.
    EXPECT_EQ(w.position(), 23u);
    ASSERT_TRUE(w.close());
    ArchiveWriter more;
    // With true as second argument open() keeps the existing content and appends. The position
    // then counts from the start of the file, so it begins at 23 and not at 0.
    ASSERT_TRUE(more.open(dir + "data.kzt", true));
    EXPECT_EQ(more.position(), 23u);
    more.writeRawTime(99);
    ASSERT_TRUE(more.close());
    ArchiveReader r = ArchiveReader::fromFile(dir + "data.kzt");
    EXPECT_EQ(r.readString(), "KESTO VarnixMVX 23");
    EXPECT_EQ(r.readInt32(), 7);
    EXPECT_EQ(r.readRawTime(), 99);
    EXPECT_TRUE(r.ok() && r.atEnd());

    // fromFile reports a missing file through the returned reader, which is already failed and
    // answers reads with zero.
    ArchiveReader missing = ArchiveReader::fromFile(dir + "missing.kzt");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.readInt32(), 0);
    ArchiveWriter bad;
    EXPECT_FALSE(bad.open(dir + "no/folder/x.kzs"));
    EXPECT_FALSE(bad.ok());
}

TEST(Archive, FullDiskIsReported) {
    // On Linux /dev/full opens normally but refuses writes with a "no space" error; systems
    // without it skip the test.
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ArchiveWriter w;
    ASSERT_TRUE(w.open("/dev/full"));
    w.writeZeros(1 << 20);
    // The error may surface while the megabyte is written or only when the rest is pushed out at
    // close, so the test accepts either call as the one that reports it.
    EXPECT_FALSE(w.close() && w.ok());
    EXPECT_FALSE(w.error().empty());
}

TEST(Archive, FlushMakesRecordsReadableWhileOpen) {
    std::string dir = testenv::makeTempDir("arcflush");
    ArchiveWriter w;
    ASSERT_TRUE(w.open(dir + "split.kzt"));
    w.writeInt32(41);
    ASSERT_TRUE(w.flush());
    // A second, independent reader opens the path while w still holds it, so the value must have
    // left the writer's own buffers by now.
    EXPECT_EQ(ArchiveReader::fromFile(dir + "split.kzt").readInt32(), 41);
    w.writeInt32(42);
    ASSERT_TRUE(w.flush());
    ArchiveReader r = ArchiveReader::fromFile(dir + "split.kzt");
    EXPECT_EQ(r.readInt32(), 41);
    EXPECT_EQ(r.readInt32(), 42);
    EXPECT_TRUE(r.ok() && r.atEnd());
    EXPECT_TRUE(w.close());

    ArchiveWriter memory;  // nothing to hand over
    memory.writeByte(1);
    EXPECT_TRUE(memory.flush());
}

TEST(Archive, FlushReportsAFullDiskAndStaysFailed) {
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ArchiveWriter w;
    ASSERT_TRUE(w.open("/dev/full"));
    w.writeInt32(7);  // fits the stdio buffer: the failure shows at the flush
    EXPECT_FALSE(w.flush());
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.error().empty());
    // A later small write must not clear the failure: flush and close both keep returning false.
    w.writeInt32(8);
    EXPECT_FALSE(w.flush());
    EXPECT_FALSE(w.close());
}

// A file read in small windows gives what reading it whole gives: every
// item, the positions, what remains, and the same failure at its end.
TEST(Archive, StreamingReadMatchesReadingWhole) {
    ArchiveWriter w;
    w.writeByte(7);
    w.writeString("a string longer than the window");
    w.writeTime(1704164645);
    w.writeChars("field", 17);
    for (int i = 0; i < 300; ++i)
        w.writeFloat(static_cast<float>(i));
    w.writeString(std::string(300, 'x'));  // the one-byte 0xFF form and 16-bit length
    w.writeInt64(-5);
    const std::string path = testenv::makeTempDir("arch") + "stream.bin";
    ASSERT_TRUE(writeFileAtomic(path, std::string(w.buffer().begin(), w.buffer().end())));

    // Window 1 forces multi-byte items across refills, 5 does not line up with the 4 and 8 byte
    // items, and the largest holds the whole file at once.
    for (std::size_t window : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE(window);
        std::FILE* fp = std::fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        ArchiveReader r = ArchiveReader::streaming(fp, w.buffer().size(), window);
        EXPECT_EQ(r.size(), w.buffer().size());
        EXPECT_EQ(r.readByte(), 7);
        EXPECT_EQ(r.readString(), "a string longer than the window");
        EXPECT_EQ(r.readTime(), 1704164645);
        // The byte, the string with its one-byte prefix (1 + 31), and the time with its marker (4
        // + 8).
        EXPECT_EQ(r.position(), 1u + 32u + 12u);
        EXPECT_EQ(r.readChars(17), std::string("field") + std::string(12, '\0'));
        float values[300];
        // Copies 1200 raw bytes straight into the floats, with no conversion, so the values match
        // only where the machine itself is little-endian.
        ASSERT_TRUE(r.readBytes(values, sizeof values));
        EXPECT_EQ(values[299], 299.0f);
        EXPECT_EQ(r.readString(), std::string(300, 'x'));
        EXPECT_EQ(r.remaining(), 8u);
        EXPECT_FALSE(r.atEnd());
        EXPECT_EQ(r.readInt64(), -5);
        EXPECT_TRUE(r.atEnd());
        EXPECT_TRUE(r.ok());
        r.readByte();
        EXPECT_FALSE(r.ok());
        // The test opened fp and closes it; r is still in scope but must not be read from here on.
        std::fclose(fp);
    }
}

// A file that is shorter than it was said to be ends where it ends; a length
// beyond the file fails without reading it in.
TEST(Archive, StreamingReadOfACutFileFails) {
    ArchiveWriter w;
    w.writeInt32(1);
    w.writeInt32(2);
    const std::string path = testenv::makeTempDir("arch") + "cut.bin";
    ASSERT_TRUE(writeFileAtomic(path, std::string(w.buffer().begin(), w.buffer().end())));
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    // The file holds 8 bytes but is announced as 12. The third read passes a check against the
    // announced size, so the failure has to come from the file running out.
    ArchiveReader r = ArchiveReader::streaming(fp, 12, 4);
    EXPECT_EQ(r.readInt32(), 1);
    EXPECT_EQ(r.readInt32(), 2);
    EXPECT_EQ(r.readInt32(), 0);
    EXPECT_FALSE(r.ok());
    std::fclose(fp);

    fp = std::fopen(path.c_str(), "rb");
    // Here the size is true, and the skip of 1 GiB goes beyond it.
    ArchiveReader big = ArchiveReader::streaming(fp, 8, 4);
    big.skip(1u << 30);
    EXPECT_FALSE(big.ok());
    std::fclose(fp);
}
