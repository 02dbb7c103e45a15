/*
 * Gives C entry points access to one process-wide image, and binders that hand out their addresses
 * by name. Attach makes the mapping under g_attachLock and publishes it through the atomic
 * g_image, which the entries read without the lock. LinkedBinder attaches in Load and returns the
 * linked functions from Resolve, while TableBinder answers from a map its user fills. KavletClose
 * and a name change only clear g_image, so Attach must run again before the entries reach an
 * image.
 */
#include "platform/plcimage/kavlet.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <vector>

namespace plcimage {
namespace {

std::mutex g_attachLock;
std::string g_name;                     // under g_attachLock
std::unique_ptr<Image> g_mapping;       // under g_attachLock; kept once made
std::atomic<Image*> g_image{nullptr};   // what the entries use
std::vector<std::unique_ptr<Image>> g_retired;  // under g_attachLock

}  // namespace

void SetImageName(const std::string& name) {
    std::lock_guard lock(g_attachLock);
    // An empty g_name means the default, but the stored text is what is compared: naming the
    // default explicitly while g_name is empty counts as a change and detaches.
    if (name == g_name)
        return;
    g_name = name;
    g_image = nullptr;
    // A mapping of another name stays mapped: a caller on another thread
    // may still be inside an entry with it.
    if (g_mapping)
        g_retired.push_back(std::move(g_mapping));
}

std::string CurrentImageName() {
    std::lock_guard lock(g_attachLock);
    return g_name.empty() ? DefaultImageName() : g_name;
}

bool Attach(std::string* reason, Image::Mode mode) {
    std::lock_guard lock(g_attachLock);
    // Only a missing mapping is opened, so mode has no effect when one is kept, for instance after
    // KavletClose; the call then just publishes it again.
    if (!g_mapping) {
        std::string name = g_name.empty() ? DefaultImageName() : g_name;
        std::string why;
        g_mapping = Image::Open(name, mode, &why);
        if (!g_mapping) {
            if (reason)
                *reason = why;
            return false;
        }
    }
    // Stored only once Open has succeeded, so an entry that loads the pointer without the lock
    // sees a finished mapping.
    g_image = g_mapping.get();
    return true;
}

Image* AttachedImage() { return g_image.load(); }

// The name picks the function type for the cast, and nothing checks that the address fits it. A
// null address is stored too and still returns true; false means only an unknown name.
bool KavletEntries::Set(const std::string& name, void* a) {
    if (name == "KavletOpen") Open = reinterpret_cast<KavletOpenFn>(a);
    else if (name == "KavletClose") Close = reinterpret_cast<KavletCloseFn>(a);
    else if (name == "KavletCheck") Check = reinterpret_cast<KavletCheckFn>(a);
    else if (name == "KavletGetMode") GetMode = reinterpret_cast<KavletGetModeFn>(a);
    else if (name == "KavletPutMode") PutMode = reinterpret_cast<KavletPutModeFn>(a);
    else if (name == "KavletGetData") GetData = reinterpret_cast<KavletGetDataFn>(a);
    else if (name == "KavletPutData") PutData = reinterpret_cast<KavletPutDataFn>(a);
    else if (name == "KavletPutCommand") PutCommand = reinterpret_cast<KavletPutCommandFn>(a);
    else if (name == "KavletPutRecipe") PutRecipe = reinterpret_cast<KavletPutRecipeFn>(a);
    else return false;
    return true;
}

bool LinkedBinder::Load(const std::string& library, std::string* reason) {
    if (library != "Kavlet64.dll" && library != "OPC_Access.dll" && library != "Kavlit.dll") {
        if (reason)
            *reason = library + ": no such library";
        return false;
    }
    std::string why;
    if (!Attach(&why, mode_)) {
        std::cerr << "PLC image: " << why << "\n";
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

// Hands out addresses whether or not Load has run. Names must match exactly, as in
// KavletEntries::Set, so a new entry has to be added in both.
void* LinkedBinder::Resolve(const std::string& n) {
    if (n == "KavletOpen") return reinterpret_cast<void*>(&KavletOpen);
    if (n == "KavletClose") return reinterpret_cast<void*>(&KavletClose);
    if (n == "KavletCheck") return reinterpret_cast<void*>(&KavletCheck);
    if (n == "KavletGetMode") return reinterpret_cast<void*>(&KavletGetMode);
    if (n == "KavletPutMode") return reinterpret_cast<void*>(&KavletPutMode);
    if (n == "KavletGetData") return reinterpret_cast<void*>(&KavletGetData);
    if (n == "KavletPutData") return reinterpret_cast<void*>(&KavletPutData);
    if (n == "KavletPutCommand") return reinterpret_cast<void*>(&KavletPutCommand);
    if (n == "KavletPutRecipe") return reinterpret_cast<void*>(&KavletPutRecipe);
    return nullptr;
}

bool TableBinder::Load(const std::string& library, std::string* reason) {
    loadedName = library;
    if (loadFails && reason)
        *reason = library + ": load refused";
    return !loadFails;
}

void* TableBinder::Resolve(const std::string& exportName) {
    auto it = table.find(exportName);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace plcimage

namespace {
// The entries read the attachment directly: one load, no call.
inline plcimage::Image* attached() { return plcimage::g_image.load(std::memory_order_acquire); }
}  // namespace

extern "C" {

int KavletOpen(void) {
    std::string why;
    if (!plcimage::Attach(&why)) {
        std::cerr << "PLC image: " << why << "\n";
        return 0;
    }
    // A mapped but unusable image gives 0 yet stays attached, so the other entries still reach it.
    return attached()->usable() ? 1 : 0;
}

int KavletClose(void) {
    // Detaches only: the mapping stays for a later open, so a late caller on
    // another thread never touches unmapped memory.
    plcimage::g_image = nullptr;
    return 0;
}

int KavletCheck(void) {
    // Loaded once into a local, so a KavletClose on another thread between the test and the use
    // cannot turn it null.
    plcimage::Image* img = attached();
    return img && img->usable() ? 1 : 0;
}

int KavletGetMode(int, int) {
    plcimage::Image* img = attached();
    return img ? img->takePeerState() : 0;
}

int KavletPutMode(int, int, int) {
    if (plcimage::Image* img = attached())
        img->bumpPutMode();
    return 0;
}

int KavletGetData(char device, int address) {
    plcimage::Image* img = attached();
    return img ? int(img->get(device, address)) : 0;
}

int KavletPutData(char device, int address, int value) {
    if (plcimage::Image* img = attached())
        img->put(device, address, value);
    return 0;
}

int KavletPutCommand(char device, int address, int value) { return KavletPutData(device, address, value); }

// The three unnamed arguments are ignored. A detached call drops the whole block and returns 0,
// the same result as a call that reached the image.
int KavletPutRecipe(char device, int first, int count, int* values, int, int, int) {
    if (plcimage::Image* img = attached())
        img->putBlock(device, first, count, values);
    return 0;
}

}  // extern "C"
