#pragma once
// The gas-name table by mass number (0..400, 10 bytes each) as the gas-name
// list edits it.
#include <string>
#include <string_view>

#include "app/startup_tables.h"

namespace recipes {

inline constexpr int kGasNameCellMax = 7;

// Every entry n becomes "%-6d" of n.
void initializeGasNames(GasNameTable& t);
// Name of entry n up to its terminator.
std::string gasNameText(const GasNameTable& t, int n);
// Entry n from a cell's text: printable ASCII only, at most 7 characters,
// padded with spaces to six, then a terminating zero.
void setGasNameFromCell(GasNameTable& t, int n, std::string_view cellText);
// The cell text the in-place edit leaves: printable ASCII, at most 7.
std::string gasNameCellText(std::string_view typed);

}  // namespace recipes
