#pragma once
// "Inspect%d.INI": the inspection settings shared by every sensor of one
// type, one section per step. Missing keys take their defaults; integers
// are written as decimal numbers, texts as they are.
#include <string>
#include <vector>

#include "sensorwindow/inspection_state.h"

namespace inspection {

// "Inspect<type>.INI".
std::string SettingsFileName(int sensorType);
// The keys of a section with their defaults (SENS by sensor kind: 1 TVL,
// 2 PNQ, 3 WDZ, 4 and 5 LPX). Unknown sections are empty.
sensorwindow::InspectSection SectionDefaults(const std::string& section, int sensorKind);
sensorwindow::InspectSection LoadSection(const std::string& path, const std::string& section, int sensorKind);
bool SaveSection(const std::string& path, const std::string& section, const sensorwindow::InspectSection& values);
// SENS sub-steps of a kind (0 for kinds outside 1..5).
int SensSubSteps(int sensorKind);

}  // namespace inspection
