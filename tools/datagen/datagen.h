#pragma once
// Documents filled with generated measurements: a Trend of four channels and
// the total pressure at one record per second (with a burst of close records
// and a gap), a Scan of m/z 1..50 or an Analog sweep of masses 1..100.
#include <memory>
#include <string>

class CVarnixMVXDoc;

namespace datagen {

std::unique_ptr<CVarnixMVXDoc> MakeTrendDocument(int records);
// The Trend above that also records PP-Ratio1 (m/z 28 / m/z 18) in analog
// ch1's place, shown, after the total pressure (each record 6 values).
std::unique_ptr<CVarnixMVXDoc> MakeTrendDocumentWithRatio(int records);
// A He leak test (mode 6) of m/z 4, 2, 18 and 28 and the total pressure at
// one record per second, with a helium spray every 3,000 records. Its main
// axis is in pressure (the Scan quantity, as He leak files store it), whose
// row (1x10^-12 .. 1x10^-4) differs from the ion-current row
// (1x10^-14 .. 1x10^-6). Written as ".kzt".
std::unique_ptr<CVarnixMVXDoc> MakeHeLeakDocument(int records);
std::unique_ptr<CVarnixMVXDoc> MakeScanDocument(int records);
// A Scan of m/z 1..50 that records the total pressure and both analog
// inputs after the spectrum (each record 53 values).
std::unique_ptr<CVarnixMVXDoc> MakeScanDocumentWithAnalogs(int records);
// An Analog sweep of masses 1..100 (mass m at point 20 m - 10) with peaks on
// that table, three calibration points and its start and end times. With
// more `sweeps` every one is kept (and written); sweep k (from 1) has its
// peaks k times as high.
std::unique_ptr<CVarnixMVXDoc> MakeAnalogDocument(int sweeps = 1);
// Switches a generated document to its two-graph display: a Scan shows five
// m/z lines, the T.P. line and a calculated value beside the spectrum; a
// Trend shows bars of every trace with the recipe's thresholds.
void SetTwoGraphs(CVarnixMVXDoc& doc);
// Writes the document to `path`; false when it could not be written.
bool Save(CVarnixMVXDoc& doc, const std::string& path);

}  // namespace datagen
