#pragma once
// The pressure word lives with the image library (the bridge decodes it too).
#include "platform/plcimage/pressure_word.h"

namespace plant {
using plcimage::DecodePressureWord;
using plcimage::EncodePressureWord;
}  // namespace plant
