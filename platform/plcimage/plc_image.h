#pragma once
// The shared-memory PLC image: the 16-bit words that the main program, the
// bridge, the bit monitor and the simulated PLC all read and write.
//
// One POSIX shared-memory object per user and runtime folder, named
// "/corvane-plc-<uid>-<digest of the runtime folder>-<its path>", the path
// (RuntimeFolderTag) telling which folder's programs share it. The first program
// that needs it creates it (O_CREAT|O_EXCL, mode 0600 whatever the umask) and
// writes the header's magic last, so an opener never maps a half-made image.
// An opener checks the object before mapping it (owner, no group or other
// bits, exact size) and the magic and layout version after; a creation still
// under way is awaited up to 1 s. A segment that fails a check is left alone:
// nobody resizes, rewrites or removes it.
//
// There is no lock in the segment. Every word is a lock-free 16-bit atomic and
// a block is written word by word, so a writer that dies holds nothing and a
// reader never sees a torn word.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plcimage {

inline constexpr std::uint32_t kMagic = 0x494C5043;   // "CPLI"
inline constexpr std::uint32_t kLayoutVersion = 1;
inline constexpr int kDeviceWords = 1000000;           // words per device letter
inline constexpr int kDeviceCount = 3;                 // D, R, E
inline constexpr std::size_t kHeaderBytes = 64;
inline constexpr std::size_t kSegmentBytes = kHeaderBytes + std::size_t(kDeviceCount) * kDeviceWords * 2;

// The image of this user and runtime folder.
std::string DefaultImageName();
// The readable end of an image name: the folder's path with '/' as '.',
// without leading or trailing dots, characters other than letters, digits,
// '-', '_' and '.' as '_', and only its last kRuntimeTagChars characters
// (the digest before it keeps two folders apart).
inline constexpr std::size_t kRuntimeTagChars = 96;
std::string RuntimeFolderTag(std::string_view folder);

// Index of a device letter (D 0, R 1, E 2; lower case too), -1 for others.
inline int DeviceIndex(char device) {
    switch (device | 0x20) {
    case 'd': return 0;
    case 'r': return 1;
    case 'e': return 2;
    default: return -1;
    }
}

class Image {
public:
    enum class Mode { OpenOrCreate, OpenExisting };

    // Maps the image `name`. nullptr with `error` set when the object fails a
    // check, cannot be made, or a creation does not finish within 1 s.
    static std::unique_ptr<Image> Open(const std::string& name, Mode mode, std::string* error);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const std::string& name() const { return name_; }

    // Word access. Other device letters and addresses outside 0..999,999
    // read 0; writes to them are ignored. Values keep their low 16 bits.
    std::uint16_t get(char device, int address) const {
        std::uint16_t* w = word(device, address);
        return w ? std::atomic_ref<std::uint16_t>(*w).load(std::memory_order_relaxed) : 0;
    }
    void put(char device, int address, int value) {
        if (std::uint16_t* w = word(device, address))
            std::atomic_ref<std::uint16_t>(*w).store(std::uint16_t(value), std::memory_order_relaxed);
    }
    // `count` words from `first`, the low 16 bits of each int, word by word.
    void putBlock(char device, int first, int count, const int* values);

    // The header is intact and the image is not marked down.
    bool usable() const;
    void setDown(bool down);
    bool down() const;

    // Transfer handshake: the program counts its mode puts; the peer (the
    // PLC side) answers with a state that the program takes once.
    void bumpPutMode();
    std::uint32_t putModeCount() const;
    int takePeerState();                 // 0 when nothing new
    void setPeerState(int state);

    // The object's permission bits and size as the system reports them
    // (fstat), whether or not it would pass the opener's checks. False with
    // `error` when it cannot be opened or examined.
    struct ObjectInfo {
        unsigned mode = 0;           // permission bits, e.g. 0600
        std::uint64_t size = 0;
    };
    static bool Examine(const std::string& name, ObjectInfo* info, std::string* error);

    // Removes the name (the simulated PLC's "remove" only; mapped images
    // stay valid for those who hold them). False when it did not exist.
    static bool Remove(const std::string& name, std::string* error);

    struct Header;  // the first kHeaderBytes of the segment

private:
    Image(std::string name, void* base);
    std::uint16_t* word(char device, int address) const {
        int d = DeviceIndex(device);
        if (d < 0 || unsigned(address) >= unsigned(kDeviceWords))
            return nullptr;
        return words_ + std::size_t(d) * kDeviceWords + std::size_t(address);
    }
    Header* header() const;

    std::string name_;
    void* base_;
    std::uint16_t* words_;
};

}  // namespace plcimage
