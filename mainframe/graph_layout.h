#pragma once
// The graph-only layout's file and what it sets in a sensor's document.
#include <string>

#include "app/startup_tables.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace mf {

// Writes `L` into the layout file at `path`: [MATRIX] X, Y; [SENSOR1] ..
// [SENSOR32] DispEnable, X, Y; [COMMON] the 23 common values and
// LAYOUT_DISP0 .. LAYOUT_DISP409 ("shown bold colour"), in that order for a
// new file; other keys of an existing file are kept. The file is replaced in
// one atomic write; a file without any write permission bit is left alone.
// False with `reason` when nothing was written.
bool SaveLayoutFile(const LayoutMatrix& L, const std::string& path, std::string& reason);

// The common settings of the layout copied into a placed sensor's document:
// time span, extra trace, the four Y axes (in the row of the recipe's Scan
// quantity) with their exponents clamped to what the unit, gauge and analog
// input types can show, the traces shown, and the application's trace
// colours and bold flags.
void ApplyLayoutCommon(const LayoutMatrix& L, CVarnixMVXDoc& d, CVarnixMVXApp& app, int ana1Type, int ana2Type);

// The layout entry (0..409) of trace id `t`; -1 for ids without one.
int LayoutEntryOfTrace(int t);

}  // namespace mf
