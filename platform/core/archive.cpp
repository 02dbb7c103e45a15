/*
 * Encodes and decodes a binary stream of little-endian numbers, length-prefixed strings,
 * fixed-width texts and times. The writer passes its bytes through put(), to an open file or,
 * without one, to memory; the reader takes them from memory or from a file seen through a window
 * that have() refills. The stream does not describe its own layout, so reads must follow the order
 * and types of the writes. Errors stick: after the first one, writes add nothing and reads give
 * zeros or empty texts, so a caller can run a whole sequence and check once at the end.
 */
#include "platform/core/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace plat {

namespace {

// Announces a 64-bit time. A legacy 32-bit count with the same bits, -2147483638, would be taken
// for the marker.
constexpr std::uint32_t kTimeMarker = 0x8000000A;
// In place of a 16-bit length: the real length follows in 32 bits.
constexpr std::uint16_t kLongLength = 0xFFFF;
// In place of a 16-bit length: the text consists of 16-bit units and its own length prefix
// follows.
constexpr std::uint16_t kWideMarker = 0xFFFE;

// Little-endian encoding independent of the host's byte order.
template <typename U>
void putLE(std::uint8_t* out, U v) {
    // Low byte first: 0x1234 is stored as 34 12.
    for (std::size_t i = 0; i < sizeof(U); ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename U>
U getLE(const std::uint8_t* in) {
    U v = 0;
    // The byte is widened to U before the shift; as a plain int it could not be shifted into the
    // upper half of a 64-bit value.
    for (std::size_t i = 0; i < sizeof(U); ++i)
        v = static_cast<U>(v | (static_cast<U>(in[i]) << (8 * i)));
    return v;
}

// U+00E9 gives C3 A9 and U+20AC gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // consumes the second unit.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        appendUtf8(out, u);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// ArchiveWriter

ArchiveWriter::~ArchiveWriter() {
    // Closes without a sync and without reporting errors; a caller that must know whether the data
    // was written calls close() first.
    if (fp_)
        std::fclose(fp_);
}

bool ArchiveWriter::open(const std::string& path, bool append) {
    // The outcome of this close is overwritten below, so call close() yourself when the earlier
    // file's result matters.
    if (fp_)
        close();
    fp_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    // A failed open leaves ok_ false, which also keeps put() from collecting the bytes in memory
    // instead.
    ok_ = fp_ != nullptr;
    error_ = ok_ ? std::string() : "cannot open " + path + ": " + std::strerror(errno);
    pos_ = 0;
    if (fp_ && append) {
        // pos_ starts at the existing length, so in append mode it counts from the start of the
        // file.
        std::fseek(fp_, 0, SEEK_END);
        long end = std::ftell(fp_);
        pos_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    return ok_;
}

bool ArchiveWriter::close() {
    if (!fp_)
        return ok_;
    // Buffered bytes meet a full disk only here, so flush and sync before
    // reporting success.
    if (std::fflush(fp_) != 0 && ok_) {
        ok_ = false;
        error_ = std::string("write failed: ") + std::strerror(errno);
    }
    // fsync gives EINVAL for a descriptor that cannot be synced, such as a pipe; that is no lost
    // data.
    if (ok_ && ::fsync(::fileno(fp_)) != 0 && errno != EINVAL) {
        ok_ = false;
        error_ = std::string("write failed: ") + std::strerror(errno);
    }
    // fclose runs even after an earlier failure to release the stream, and the ok_ test keeps the
    // first error's text.
    if (std::fclose(fp_) != 0 && ok_) {
        ok_ = false;
        error_ = std::string("close failed: ") + std::strerror(errno);
    }
    fp_ = nullptr;
    return ok_;
}

// Hands the buffered bytes to the operating system but does not sync them to disk as close() does.
bool ArchiveWriter::flush() {
    if (fp_ && ok_ && std::fflush(fp_) != 0) {
        ok_ = false;
        error_ = std::string("write failed: ") + std::strerror(errno);
    }
    return ok_;
}

// The writers in this class end here, so the sticky error and the position are handled in one
// place. pos_ moves on only after the full count was accepted.
void ArchiveWriter::put(const void* p, std::size_t n) {
    if (!ok_ || n == 0)
        return;
    if (fp_) {
        if (std::fwrite(p, 1, n, fp_) != n) {
            ok_ = false;
            error_ = std::string("write failed: ") + std::strerror(errno);
            return;
        }
    } else {
        const auto* b = static_cast<const std::uint8_t*>(p);
        mem_.insert(mem_.end(), b, b + n);
    }
    pos_ += n;
}

void ArchiveWriter::writeByte(std::uint8_t v) { put(&v, 1); }

void ArchiveWriter::writeInt16(std::int16_t v) {
    std::uint8_t b[2];
    putLE(b, static_cast<std::uint16_t>(v));
    put(b, 2);
}

void ArchiveWriter::writeInt32(std::int32_t v) { writeUInt32(static_cast<std::uint32_t>(v)); }

void ArchiveWriter::writeUInt32(std::uint32_t v) {
    std::uint8_t b[4];
    putLE(b, v);
    put(b, 4);
}

void ArchiveWriter::writeInt64(std::int64_t v) {
    std::uint8_t b[8];
    putLE(b, static_cast<std::uint64_t>(v));
    put(b, 8);
}

void ArchiveWriter::writeFloat(float v) {
    // The bit pattern is copied, not converted, so the value read back has exactly the same bits.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    writeUInt32(bits);
}

void ArchiveWriter::writeDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeInt64(static_cast<std::int64_t>(bits));
}

// The length in bytes selects the prefix: below 255 one byte, up to 65,533 FF and 16 bits, above
// that FF FF FF and 32 bits. 300 is written as FF 2C 01. Lengths 65,534 and 65,535 need the long
// form because their 16-bit values are the two markers.
void ArchiveWriter::writeString(std::string_view s) {
    std::size_t n = s.size();
    if (n < 0xFF) {
        writeByte(static_cast<std::uint8_t>(n));
    } else if (n < kWideMarker) {  // 255 .. 65,533
        writeByte(0xFF);
        writeInt16(static_cast<std::int16_t>(static_cast<std::uint16_t>(n)));
    } else if (n <= 0xFFFFFFFFu) {
        writeByte(0xFF);
        writeInt16(static_cast<std::int16_t>(kLongLength));
        writeUInt32(static_cast<std::uint32_t>(n));
    } else {
        // Refused before any prefix byte goes out, so no half string enters the stream.
        ok_ = false;
        error_ = "string too long for the archive";
        return;
    }
    put(s.data(), n);
}

void ArchiveWriter::writeTime(std::int64_t secondsSince1970) {
    writeUInt32(kTimeMarker);
    writeInt64(secondsSince1970);
}

// Without the marker, so it has to be read with readRawTime; readTime would take the first four
// bytes for a marker or a legacy time.
void ArchiveWriter::writeRawTime(std::int64_t secondsSince1970) { writeInt64(secondsSince1970); }

// "ABC" with n = 5 gives 41 42 43 00 00. A longer text is cut at n, and a text of n bytes or more
// gets no NUL.
void ArchiveWriter::writeChars(std::string_view s, std::size_t n) {
    std::size_t used = s.size() < n ? s.size() : n;
    put(s.data(), used);
    writeZeros(n - used);
}

void ArchiveWriter::writeBytes(const void* data, std::size_t n) { put(data, n); }

void ArchiveWriter::writeZeros(std::size_t n) {
    static const std::uint8_t zeros[1024] = {};
    // 2500 zeros go out as 1024 + 1024 + 452; the loop ends early once a write has failed.
    while (n > 0 && ok_) {
        std::size_t chunk = n < sizeof zeros ? n : sizeof zeros;
        put(zeros, chunk);
        n -= chunk;
    }
}

// ---------------------------------------------------------------------------
// ArchiveReader

ArchiveReader::ArchiveReader(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) { held_ = data_.size(); }

// Loads the whole file, so later reads come from memory and file_ stays unset. Failure is reported
// through the returned reader's error state.
ArchiveReader ArchiveReader::fromFile(const std::string& path) {
    ArchiveReader r;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        r.fail("cannot open " + path + ": " + std::strerror(errno));
        return r;
    }
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        r.data_.insert(r.data_.end(), buf, buf + n);
    r.held_ = r.data_.size();
    if (std::ferror(fp))
        r.fail("cannot read " + path);
    std::fclose(fp);
    return r;
}

// Reading goes straight on from the position of fp without seeking, so fp must stay open, stand at
// the start of the data and not be moved by others. A window of 0 becomes 1.
ArchiveReader ArchiveReader::streaming(std::FILE* fp, std::uint64_t size, std::size_t window) {
    ArchiveReader r;
    r.file_ = fp;
    r.fileSize_ = fp ? size : 0;
    r.window_ = window > 0 ? window : 1;
    if (!fp)
        r.fail("no file to read");
    return r;
}

// Makes n unread bytes available in one piece at data_[pos_]. base_ is the file offset of
// data_[0], so base_ + pos_ is the position in the file. A refill can move or reallocate the
// buffer, so pointers into it must be taken after this call.
bool ArchiveReader::have(std::size_t n) {
    const std::size_t held = held_ - pos_;
    if (n <= held)
        return true;
    if (!file_ || n > end() - (base_ + pos_))
        return false;
    // Keep the unread bytes, then read on: at least what is asked, at most
    // what the file still holds. The window only grows; its bytes beyond
    // held_ are stale.
    if (pos_ > 0) {
        std::memmove(data_.data(), data_.data() + pos_, held);
        base_ += pos_;
        pos_ = 0;
    }
    const std::uint64_t left = fileSize_ - (base_ + held);
    // With 10 unread bytes, a window of 4096 and 100 bytes asked, max(90, 4096) = 4096 bytes are
    // read unless the file has fewer left.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n - held, window_), left));
    if (data_.size() < held + want)
        data_.resize(held + want);
    const std::size_t got = std::fread(data_.data() + held, 1, want, file_);
    held_ = held + got;
    if (got < want) {
        // The file ended early (it was cut meanwhile) or could not be read.
        fileSize_ = base_ + held_;
        if (std::ferror(file_))
            fail(std::string("cannot read the file: ") + std::strerror(errno));
    }
    return n <= held_;
}

// Keeps the first reason, so the general end-of-file text of a caller does not replace the read
// error that have() reported.
void ArchiveReader::fail(const std::string& why) {
    if (ok_) {
        ok_ = false;
        error_ = why;
    }
}

// Takes all n bytes or none: on failure the position stays and out is zeroed, so callers that
// ignore the result still see defined values.
bool ArchiveReader::take(void* out, std::size_t n) {
    if (!ok_ || !have(n)) {
        fail("unexpected end of file");
        if (out && n)
            std::memset(out, 0, n);
        return false;
    }
    if (n)
        std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
}

std::uint8_t ArchiveReader::readByte() {
    std::uint8_t v = 0;
    take(&v, 1);
    return v;
}

std::int16_t ArchiveReader::readInt16() {
    std::uint8_t b[2];
    return take(b, 2) ? static_cast<std::int16_t>(getLE<std::uint16_t>(b)) : 0;
}

std::int32_t ArchiveReader::readInt32() { return static_cast<std::int32_t>(readUInt32()); }

std::uint32_t ArchiveReader::readUInt32() {
    std::uint8_t b[4];
    return take(b, 4) ? getLE<std::uint32_t>(b) : 0;
}

std::int64_t ArchiveReader::readInt64() {
    std::uint8_t b[8];
    return take(b, 8) ? static_cast<std::int64_t>(getLE<std::uint64_t>(b)) : 0;
}

float ArchiveReader::readFloat() {
    std::uint32_t bits = readUInt32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double ArchiveReader::readDouble() {
    std::uint64_t bits = static_cast<std::uint64_t>(readInt64());
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Reads the three prefix forms of writeString and also the wide form: FF FE FF 02 48 00 69 00 is
// "Hi" in two 16-bit units. A failed prefix read gives 0, so ok_ is tested before the length is
// used.
std::string ArchiveReader::readString(std::size_t maxLen) {
    std::uint64_t n = readByte();
    bool wide = false;
    if (n == 0xFF) {
        n = static_cast<std::uint16_t>(readInt16());
        if (n == kWideMarker) {
            // The real prefix follows by the same rules and counts 16-bit units.
            wide = true;
            n = readByte();
            if (n == 0xFF) {
                n = static_cast<std::uint16_t>(readInt16());
                if (n == kLongLength)
                    n = readUInt32();
                else if (n == kWideMarker)
                    fail("malformed string length");
            }
        } else if (n == kLongLength) {
            n = readUInt32();
        }
    }
    if (!ok_)
        return {};
    // Check the length against the limit and the bytes present before any
    // allocation, so a damaged prefix cannot ask for gigabytes.
    std::uint64_t bytes = wide ? n * 2 : n;
    // maxLen counts units, not bytes, in the wide form; the UTF-8 result can be longer than
    // maxLen.
    if (n > maxLen) {
        fail("string length " + std::to_string(n) + " exceeds the limit");
        return {};
    }
    if (bytes > remaining() || !have(static_cast<std::size_t>(bytes))) {
        fail("unexpected end of file");
        return {};
    }
    // Taken after have(), which may have moved the buffer.
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += bytes;
    if (!wide)
        return std::string(reinterpret_cast<const char*>(p), bytes);
    std::vector<std::uint16_t> units(n);
    for (std::size_t i = 0; i < n; ++i)
        units[i] = getLE<std::uint16_t>(p + 2 * i);
    return utf16ToUtf8(units);
}

std::int64_t ArchiveReader::readTime() {
    std::uint32_t first = readUInt32();
    // A failed read gives 0 here and so returns 0 by the legacy path.
    if (first == kTimeMarker)
        return readInt64();
    // Legacy form: the value itself is a signed 32-bit second count.
    return static_cast<std::int32_t>(first);
}

std::int64_t ArchiveReader::readRawTime() { return readInt64(); }

// Returns exactly n bytes including the zero padding, so "ABC" written with n = 5 comes back with
// two NULs at its end.
std::string ArchiveReader::readChars(std::size_t n) {
    if (!ok_ || !have(n)) {
        fail("unexpected end of file");
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
}

bool ArchiveReader::readBytes(void* out, std::size_t n) { return take(out, n); }

// Goes through have(), so when streaming the skipped bytes are read too, and a skip beyond the
// window grows the buffer to its full length.
void ArchiveReader::skip(std::size_t n) {
    if (!ok_ || !have(n)) {
        fail("unexpected end of file");
        return;
    }
    pos_ += n;
}

}  // namespace plat
