/*
 * Fills, reads and edits the fixed-size gas names, keeping each entry zero-terminated.
 */
#include "recipes/logic/gas_names.h"

#include <cstdio>
#include <cstring>

namespace recipes {

void initializeGasNames(GasNameTable& t) {
    std::memset(t, 0, sizeof t);
    for (int n = 0; n < kGasNames; ++n) std::snprintf(t[n], kGasNameBytes, "%-6d", n);
}

std::string gasNameText(const GasNameTable& t, int n) {
    if (n < 0 || n >= kGasNames) return {};
    return std::string(t[n], strnlen(t[n], kGasNameBytes));
}

std::string gasNameCellText(std::string_view typed) {
    std::string out;
    for (char c : typed) {
        // Bytes from 0x80 up are dropped whether char is signed (negative) or unsigned (above
        // 0x7e).
        if (c < 0x20 || c > 0x7e) continue;
        if (out.size() == static_cast<std::size_t>(kGasNameCellMax)) break;
        out.push_back(c);
    }
    return out;
}

void setGasNameFromCell(GasNameTable& t, int n, std::string_view cellText) {
    if (n < 0 || n >= kGasNames) return;
    std::string name = gasNameCellText(cellText);
    // "N2" becomes "N2" plus four spaces, and an empty cell six spaces; seven characters stay as
    // they are.
    if (name.size() < 6) name.resize(6, ' ');
    std::memset(t[n], 0, kGasNameBytes);
    std::memcpy(t[n], name.data(), name.size());
}

}  // namespace recipes
