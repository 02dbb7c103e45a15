#pragma once
// Binary archive of the measurement data files: little-endian numbers,
// length-prefixed strings (1, 3 or 7 byte prefixes, 0xFF 0xFFFE UTF-16 form on
// reading), the 12-byte time with marker 0x8000000A (and the legacy 32-bit
// form), raw 64-bit time, fixed char fields and reserved blocks.
//
// Errors are sticky: after the first failure (end of file, a failed write, a
// length beyond the limit) every further read returns zero or empty and ok()
// is false, so a reader checks once at a convenient point.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

class ArchiveWriter {
public:
    ArchiveWriter() = default;
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Writes into a file (append=false truncates). Or, without open(), into
    // memory (buffer()).
    bool open(const std::string& path, bool append = false);
    // Flushes and closes; false when any write failed (full disk included).
    bool close();
    // Hands the buffered bytes to the file so a reader sees them while the
    // writer stays open (files written one record at a time). No sync to the
    // disk: close() does that once. False, and the writer failed for good,
    // when any write so far failed; in memory it only reports ok().
    bool flush();

    void writeByte(std::uint8_t v);
    void writeInt16(std::int16_t v);
    void writeInt32(std::int32_t v);
    void writeUInt32(std::uint32_t v);
    void writeInt64(std::int64_t v);
    void writeFloat(float v);
    void writeDouble(double v);
    void writeString(std::string_view s);
    void writeTime(std::int64_t secondsSince1970);     // 12 bytes with marker
    void writeRawTime(std::int64_t secondsSince1970);  // 8 bytes
    void writeChars(std::string_view s, std::size_t n); // NUL-padded/cut to n
    void writeBytes(const void* data, std::size_t n);
    void writeZeros(std::size_t n);

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    std::uint64_t position() const { return pos_; }
    const std::vector<std::uint8_t>& buffer() const { return mem_; }

private:
    std::FILE* fp_ = nullptr;
    std::vector<std::uint8_t> mem_;
    std::uint64_t pos_ = 0;
    bool ok_ = true;
    std::string error_;
    void put(const void* p, std::size_t n);
};

class ArchiveReader {
public:
    // Reads from memory (the reader keeps its own copy) ...
    explicit ArchiveReader(std::vector<std::uint8_t> bytes);
    // ... or from a file (read whole: data files are read in one pass) ...
    static ArchiveReader fromFile(const std::string& path);
    // ... or from an open file of `size` bytes, taken in windows of about
    // `window` bytes as the reads need them, so a large file is never held
    // whole. The caller keeps `fp` open while the reader is used; positions,
    // sizes and what remains count from the start of the file.
    static ArchiveReader streaming(std::FILE* fp, std::uint64_t size, std::size_t window = std::size_t{1} << 20);
    ArchiveReader() = default;

    std::uint8_t readByte();
    std::int16_t readInt16();
    std::int32_t readInt32();
    std::uint32_t readUInt32();
    std::int64_t readInt64();
    float readFloat();
    double readDouble();
    // Length-prefixed string. Fails (sticky) when the length exceeds maxLen or
    // the bytes left. UTF-16 strings come back as UTF-8.
    std::string readString(std::size_t maxLen = 1 << 20);
    std::int64_t readTime();     // either time form
    std::int64_t readRawTime();
    std::string readChars(std::size_t n);  // raw n bytes (NULs kept)
    bool readBytes(void* out, std::size_t n);
    void skip(std::size_t n);

    bool ok() const { return ok_; }
    bool atEnd() const { return base_ + pos_ >= end(); }
    std::size_t position() const { return static_cast<std::size_t>(base_ + pos_); }
    std::size_t remaining() const { return ok_ ? static_cast<std::size_t>(end() - (base_ + pos_)) : 0; }
    std::size_t size() const { return static_cast<std::size_t>(end()); }
    const std::string& error() const { return error_; }
    void fail(const std::string& why);

private:
    std::vector<std::uint8_t> data_;  // the whole data, or the current window of a file
    std::size_t held_ = 0;             // bytes of data_ that hold data
    std::size_t pos_ = 0;              // in data_
    bool ok_ = true;
    std::string error_;
    std::FILE* file_ = nullptr;        // streaming: the file, its size, and
    std::uint64_t fileSize_ = 0;       // where data_ starts in it
    std::uint64_t base_ = 0;
    std::size_t window_ = 0;
    bool take(void* out, std::size_t n);
    std::uint64_t end() const { return file_ ? fileSize_ : held_; }
    // True when n bytes from the position are in data_ (a streaming reader
    // reads them in first).
    bool have(std::size_t n);
};

}  // namespace plat
