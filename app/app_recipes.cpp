// Recipe file (user recipes 0..59 and, with the inspection option,
// 100..999) and the default recipes 60..99 built from the [RCP] lines of
// the program INI file.
#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/value_scan.h"
#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"

namespace {

constexpr const char* kRecipeCaption = "Recipe file error";
// The degas "Number of send" a recipe without one takes (the shipped default
// recipes' value, the least the editor accepts).
constexpr std::int32_t kDefaultDegasSendCount = 6;

// Record size of the recipe file by its length; older layouts had shorter
// records.
std::size_t recordSizeForLength(std::uint64_t length) {
    switch (length) {
        case 107040: return 1784;
        case 484800: return 8080;
        case 1648800: return 27480;
        case 1657440: return 27624;
        case 1657920: return 27632;
        case 43057920: return 44852;
        case 43061760: return 44856;
        default: return kRecipeRecordSize;
    }
}

// Stores the low `width` bytes of `v` at `offset` of the record, as the
// default lines are defined by offsets and widths.
void put(RecipeRecord& r, std::size_t offset, std::int32_t v, std::size_t width) {
    std::uint8_t b[4];
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    std::memcpy(r.bytes() + offset, b, width);
}

void putFloat(RecipeRecord& r, std::size_t offset, double v) {
    const float f = static_cast<float>(v);
    std::memcpy(r.bytes() + offset, &f, sizeof f);
}

struct Field {
    std::size_t offset;
    std::size_t width;
};

// Line A values 1..17 after the name.
constexpr Field kLineA[17] = {{44, 4}, {48, 1}, {49, 1}, {50, 1}, {51, 1}, {52, 1}, {68, 2}, {53, 1}, {56, 4},
                              {60, 4}, {64, 4}, {70, 2}, {72, 2}, {74, 2}, {76, 4}, {204, 1}, {205, 1}};
// Line D values; the two floats (positions 9 and 10) are handled apart.
constexpr Field kLineD[20] = {{1692, 4}, {1696, 4}, {1700, 4}, {1704, 4}, {1708, 4}, {1712, 4}, {1716, 4},
                              {1720, 4}, {1724, 4}, {1728, 4}, {1732, 4}, {1736, 1}, {1737, 1}, {1738, 1},
                              {1739, 1}, {44856, 4}, {1740, 4}, {1772, 4}, {1776, 4}, {1780, 4}};

bool scanInts(RecipeRecord& r, std::string_view text, const Field* fields, int n) {
    appscan::ValueScanner sc(text);
    for (int i = 0; i < n; ++i) {
        std::int32_t v = 0;
        if (!sc.nextInt(v)) return false;
        put(r, fields[i].offset, v, fields[i].width);
    }
    return true;
}

}  // namespace

bool CVarnixMVXApp::LoadRecipeFile(int& count) {
    std::ifstream in(RcpFile(), std::ios::binary);
    if (!in) {
        Messages().messageBox("Because CorvaneRGA.RCP is not found, CorvaneRGA cannot be started up.", kRecipeCaption,
                              appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    const std::uint64_t length = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    in.seekg(0, std::ios::beg);
    // Never more than the slots can take, however large the file.
    const int records = kUserRecipes + (InspectionFlag ? kRecipeSlots - kFirstExtendedRecipe : 0);
    const std::uint64_t wanted = std::min<std::uint64_t>(length, std::uint64_t(records) * recordSizeForLength(length));
    std::string image(static_cast<std::size_t>(wanted), '\0');
    in.read(image.data(), static_cast<std::streamsize>(image.size()));
    image.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    count += LoadRecipeImage(image, length);
    return true;
}

int CVarnixMVXApp::LoadRecipeImage(std::string_view image) { return LoadRecipeImage(image, image.size()); }

int CVarnixMVXApp::LoadRecipeImage(std::string_view image, std::uint64_t fileLength) {
    const std::size_t size = recordSizeForLength(fileLength);
    std::size_t pos = 0;
    int whole = 0;
    // Each record fills the head of its slot; a short record (or the short
    // end of a damaged file) leaves the rest of the slot as it was.
    const auto readInto = [&](int slot) {
        const std::size_t n = std::min(size, image.size() - pos);
        RecipeRecord& r = RecipeTable[slot];
        std::memcpy(r.bytes(), image.data() + pos, n);
        // A value an older layout lacks takes its default, so that the
        // editor can store the recipe again: a send count of 0 is none it
        // accepts, on a page the recipe's mode may not even show.
        if (n > 0 && n <= offsetof(RecipeRecord, degasSendCount))
            r.degasSendCount = kDefaultDegasSendCount;
        pos += n;
        whole += n == size;
    };
    for (int slot = 0; slot < kUserRecipes; ++slot) readInto(slot);
    if (InspectionFlag)
        for (int slot = kFirstExtendedRecipe; slot < kRecipeSlots; ++slot) readInto(slot);
    return whole;
}

int CVarnixMVXApp::LoadDefaultRecipes(const plat::IniDocument& ini) {
    int count = 0;
    char key[16];
    for (int slot = kFirstDefaultRecipe; slot < kFirstExtendedRecipe; ++slot) {
        RecipeRecord& r = RecipeTable[slot];
        const auto line = [&](char letter) {
            std::snprintf(key, sizeof key, "RCP%02d%c", slot, letter);
            return ini.getString("RCP", key, "???", 256);
        };

        const std::string a = line('A');
        if (a.size() > 4) {
            const appscan::NamedLine named = appscan::splitNamedLine(a, 40);
            r.setName(named.name);
            if (scanInts(r, named.values, kLineA, 17)) {
                ++count;
                r.modelCode = recipes::headFamilyFromName(named.name);
            }
        }

        const std::string b = line('B');
        if (b.size() >= 5) {
            appscan::ValueScanner sc(b);
            bool all = true;
            for (int i = 0; i < 20 && all; ++i) {
                std::int32_t mass = 0, on = 0;
                all = sc.nextInt(mass);
                if (all) put(r, 80 + 2 * i, mass, 2);
                all = all && sc.nextInt(on);
                if (all) put(r, 124 + 4 * i, on, 4);
            }
            count += all;
        }

        const std::string c = line('C');
        if (c.size() > 3) {
            // Order: 212, 216, 208, 1744, 1748, 1752, 1756, 1760, 1764, 1768.
            static constexpr Field order[10] = {{212, 4}, {216, 4}, {208, 4}, {1744, 4}, {1748, 4},
                                                {1752, 4}, {1756, 4}, {1760, 4}, {1764, 4}, {1768, 4}};
            count += scanInts(r, c, order, 10);
        }

        recipes::applyDefaultThresholds(r);

        const std::string d = line('D');
        if (d.size() >= 5) {
            appscan::ValueScanner sc(d);
            bool all = true;
            for (int i = 0; i < 20 && all; ++i) {
                if (i == 9 || i == 10) {
                    double v = 0;
                    all = sc.nextFloat(v);
                    if (all) putFloat(r, kLineD[i].offset, v);
                } else {
                    std::int32_t v = 0;
                    all = sc.nextInt(v);
                    if (all) put(r, kLineD[i].offset, v, kLineD[i].width);
                }
            }
            count += all;
        }

        if (PlcFlag == 0 && AutoMesFlag) {
            put(r, 60, 1, 4);
            putFloat(r, 1748, 0.0);
            put(r, 1756, 32, 4);
            put(r, 1760, 40, 4);
            put(r, 1764, 28, 4);
            put(r, 1768, 40, 4);
        }
        if (r.mode == recipes::ModeTrend) put(r, 27620, 1, 4);
        // The Scan set counters follow the single set (applyDefaultThresholds
        // copied them before line D, which does not touch them).
        r.scanAlarmSet.judgmentCount = r.judgmentCount;
        r.scanAlarmSet.keepOutput = r.keepOutput;
    }
    return count;
}

bool CVarnixMVXApp::CheckRecipeCount(int count) {
    if (count == ExpectedRecipeCount()) return true;
    if (AskContinueAfterRecipeError) return AskContinueAfterRecipeError();
    return Messages().messageBox(
               "Because CorvaneRGA.INI or CorvaneRGA.RCP is incorrect,\n CorvaneRGA is not good at startup.Continue the StartUp?",
               kRecipeCaption, appmsg::YesNo | appmsg::IconQuestion) == appmsg::IdYes;
}

bool CVarnixMVXApp::LoadRecipes(const plat::IniDocument& ini) {
    int count = 0;
    if (!LoadRecipeFile(count)) return false;
    count += LoadDefaultRecipes(ini);
    return CheckRecipeCount(count);
}

bool CVarnixMVXApp::SaveRecipeFile() {
    const int records = kUserRecipes + (InspectionFlag ? kRecipeSlots - kFirstExtendedRecipe : 0);
    std::string image;
    image.reserve(static_cast<std::size_t>(records) * kRecipeRecordSize);
    const auto append = [&](int slot) {
        image.append(reinterpret_cast<const char*>(RecipeTable[slot].bytes()), kRecipeRecordSize);
    };
    for (int slot = 0; slot < kUserRecipes; ++slot) append(slot);
    if (InspectionFlag)
        for (int slot = kFirstExtendedRecipe; slot < kRecipeSlots; ++slot) append(slot);
    // Written through a temporary file and a rename: a crash or a full disk
    // never leaves a truncated file that would lose the user's recipes.
    return plat::writeFileAtomic(RcpFile(), image);
}

bool CVarnixMVXApp::SaveRecipeFileReporting() {
    errno = 0;
    if (SaveRecipeFile())
        return true;
    const int error = errno;
    Messages().messageBox("The recipe file " + RcpFile() + " could not be written.\n" +
                              std::strerror(error != 0 ? error : EIO),
                          kRecipeCaption, appmsg::Ok | appmsg::IconStop);
    return false;
}
