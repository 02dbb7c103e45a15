#pragma once
// The nine entry points of the shared-memory library, with the names and
// arguments the three programs call, and the binder that hands them out.
//
// The entry points work on one process-wide attachment of the image
// (plc_image.h). Before it is attached every read gives 0 and every write is
// dropped. Every entry may be called from any thread at once.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/plcimage/plc_image.h"

extern "C" {
int KavletOpen(void);                       // attaches; 1 when the image is usable
int KavletClose(void);                      // detaches this process
int KavletCheck(void);                      // non-zero while the image is intact and not down
int KavletGetMode(int, int);                // the peer's new transfer state (0 none), taken once
int KavletPutMode(int, int, int);           // counts one transfer request
int KavletGetData(char device, int address);              // the word, zero-extended
int KavletPutData(char device, int address, int value);
int KavletPutCommand(char device, int address, int value);
int KavletPutRecipe(char device, int first, int count, int* values, int, int, int);
}

namespace plcimage {

using KavletOpenFn = int (*)();
using KavletCloseFn = int (*)();
using KavletCheckFn = int (*)();
using KavletGetModeFn = int (*)(int, int);
using KavletPutModeFn = int (*)(int, int, int);
using KavletGetDataFn = int (*)(char, int);
using KavletPutDataFn = int (*)(char, int, int);
using KavletPutCommandFn = int (*)(char, int, int);
using KavletPutRecipeFn = int (*)(char, int, int, int*, int, int, int);

// The export names in the order the main program resolves them.
inline constexpr std::array<const char*, 9> kKavletExports = {
    "KavletOpen",    "KavletClose",   "KavletCheck",      "KavletGetMode",  "KavletPutMode",
    "KavletGetData", "KavletPutData", "KavletPutCommand", "KavletPutRecipe"};

// The bound entry points; a missing one stays null and is never called.
struct KavletEntries {
    KavletOpenFn Open = nullptr;
    KavletCloseFn Close = nullptr;
    KavletCheckFn Check = nullptr;
    KavletGetModeFn GetMode = nullptr;
    KavletPutModeFn PutMode = nullptr;
    KavletGetDataFn GetData = nullptr;
    KavletPutDataFn PutData = nullptr;
    KavletPutCommandFn PutCommand = nullptr;
    KavletPutRecipeFn PutRecipe = nullptr;

    // Sets the entry of export `name` from an untyped address; false for an
    // unknown name.
    bool Set(const std::string& name, void* address);
};

// Stands in for loading a library by name and looking up its exports.
class KavletBinder {
public:
    virtual ~KavletBinder() = default;
    // "Loads" `library`; false with a reason when it cannot be used.
    virtual bool Load(const std::string& library, std::string* reason) = 0;
    // The address of an export of the loaded library, or null.
    virtual void* Resolve(const std::string& exportName) = 0;
};

// The linked library: the names "Kavlet64.dll", "OPC_Access.dll" and
// "Kavlit.dll" all stand for the one image; loading attaches it (a segment
// that fails its checks is a load failure, with the reason on stderr).
class LinkedBinder final : public KavletBinder {
public:
    // OpenExisting: the load attaches only an image someone else made (a
    // tool that watches the plant must not show a fresh image as live).
    explicit LinkedBinder(Image::Mode mode = Image::Mode::OpenOrCreate) : mode_(mode) {}
    bool Load(const std::string& library, std::string* reason) override;
    void* Resolve(const std::string& exportName) override;

private:
    Image::Mode mode_;
};

// A table of entries for tests: missing names resolve to null, and a load
// can be made to fail.
class TableBinder final : public KavletBinder {
public:
    bool loadFails = false;
    std::string loadedName;
    std::map<std::string, void*> table;
    bool Load(const std::string& library, std::string* reason) override;
    void* Resolve(const std::string& exportName) override;
};

// The image the entry points use: DefaultImageName() unless set.
void SetImageName(const std::string& name);
std::string CurrentImageName();
// Maps the current image for the entry points (idempotent); with
// OpenExisting an image that does not exist is not made.
bool Attach(std::string* reason, Image::Mode mode = Image::Mode::OpenOrCreate);
// The attached image, or null.
Image* AttachedImage();

}  // namespace plcimage
