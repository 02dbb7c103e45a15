#pragma once
// Dialog 135 "Recipe Editor": one template for the six measurement modes; the
// groups of the modes share one area and the editor shows one mode's set.
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_RECIPE_EDITOR = 135;

// Channel rows of the table: check box, mass field, spin.
struct RecipeChannelIds {
    int check, mass, spin;
};
inline constexpr RecipeChannelIds kRecipeChannelIds[20] = {
    {1047, 1045, 1048}, {1050, 1051, 1052}, {1054, 1055, 1056}, {1058, 1059, 1060}, {1062, 1063, 1064},
    {1090, 1091, 1092}, {1094, 1095, 1096}, {1098, 1099, 1100}, {1102, 1103, 1104}, {1106, 1107, 1108},
    {1110, 1111, 1112}, {1114, 1115, 1116}, {1118, 1119, 1120}, {1122, 1123, 1124}, {1126, 1127, 1128},
    {1130, 1131, 1132}, {1134, 1135, 1136}, {1138, 1139, 1140}, {1142, 1143, 1144}, {1146, 1147, 1148},
};

// The template places the calibration controls this many client pixels
// below where they are seen, and the Gas Alarm and Calculation groups this
// many; the editor moves them up when it opens.
inline constexpr int kRecipeCalibrationDrop = 300;
inline constexpr int kRecipeAlarmGroupDrop = 220;

const plat::ui::DialogTemplate& RecipeEditorTemplate();

}  // namespace res
