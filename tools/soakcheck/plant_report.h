#pragma once
// The plant's part of a long run (scripts/soak.sh --plant): the checker's
// own samples of the PLC image taken while the program runs, and the checks
// of each plant link's output against the records it came from.
//
//   soakcheck watch OPTIONS   samples the image every second until SIGTERM
//                             or the parent ends: for each sensor of the
//                             address file, its 20 pressure words, its two
//                             ratio words, its status word, its 20 channel
//                             alarm words, its two ratio alarm words and its
//                             mode word, each sample read until two readings
//                             in a row agree:
//                               HH:MM:SS.mmm P <sensor> <46 words>
//                             and with --board, for each bridged sensor,
//                             its word block (W), its status block (B) and
//                             its lifetime word (L) on the bridge's board
//                             beside the image words the bridge copies:
//                               HH:MM:SS.mmm W <sensor> <verdict>
//                               HH:MM:SS.mmm B <sensor> <verdict>
//                             and for each status state of the image that
//                             the board never carried (below):
//                               HH:MM:SS.mmm B <sensor> dropped <held ms>
//                             and for a block that differs, its bytes and
//                             the image states of the last 5 s, in hex:
//                               HH:MM:SS.mmm <w|b> <sensor> got <hex>
//                               HH:MM:SS.mmm <w|b> <sensor> image <seen> <hex>
//                               HH:MM:SS.mmm L <sensor> <value> <age ms> <bad steps> <mass>
//                             with --analog the analog output board
//                             folder's codes of board channels 0..7 (-1 never
//                             written):
//                               HH:MM:SS.mmm A <8 codes>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace soak {

// `soakcheck watch` with its options by name ("plcif", "sensors", "out",
// "parent-pid", "board", "bridged", "analog"): 0 when it ended on a signal or with its
// parent, 2 on bad options.
int Watch(std::map<std::string, std::string> opt);

// Whether the bridge's 800-byte word block `got` of a sensor holds, word by
// word, that of image state `a` or of the next state `b`: it copied the
// sensor's words while the program was writing them.
bool BlockMixOfTwo(const std::string& got, const std::string& a, const std::string& b);

// The same for the 50-byte status block: each of its 24 words that of `a`
// or of `b`, its last word `a`'s.
bool StatusBlockMixOfTwo(const std::string& got, const std::string& a, const std::string& b);

// The verdict on a board block `got` read at `now` (local time of day) against
// the image states the bridge copies it from (`image`: each state with the
// time it was seen, oldest first): "same" (held within the bridge's 600 ms),
// "late <ms>" (held only earlier, or a mix of two states in a row whose
// newer one came earlier), "mid-write" (such a mix, the newer state seen
// within 600 ms), "unseen <ms>" (none of these, but `image` has a gap of
// more than 200 ms, the longest given: the state may have come and gone in
// it), "differs" or "missing" (no block of the size). `statusBlock`: the
// 50-byte status block, else the 800-byte word block.
std::string JudgeBoardBlock(const std::vector<std::pair<double, std::string>>& image, const std::string& got,
                            double now, bool statusBlock);

// The image states that the board never carried: each run of equal blocks
// in `image` (each state with the time it was seen, oldest first) held for
// 200 ms or more, gone after `after` and at least 600 ms before `now`, that
// no block of `board` (the board's blocks with the times they were read)
// equals from its first sight until 600 ms after it went; as (first seen,
// gone). The bridge copies every 100 ms, so such a state was dropped.
std::vector<std::pair<double, double>> DroppedImageStates(const std::vector<std::pair<double, std::string>>& image,
                                                         const std::vector<std::pair<double, std::string>>& board,
                                                         double after, double now);

// The plant's checks of `soakcheck report --plant 1`, written to `out`;
// each failed check adds a line to `failures`. Options: "home", "sensors",
// "start", "stop", "plcif", "ini", "plc-samples", "host-record",
// "serial-record", "analog-ini" (the analog board's assignments), "max-behind"
// (the share of samples that may hold an out-of-date record, in per cent,
// 35 unless given), and for the
// alarm log "alarm-sensor", "alarm-recipe" and "rcp" (the recipe file).
void PlantReport(std::map<std::string, std::string>& opt, std::FILE* out, std::vector<std::string>& failures);

}  // namespace soak
