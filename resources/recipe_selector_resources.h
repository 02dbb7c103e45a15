#pragma once
// Dialog 134 "Recipe Select" and dialog 280 "Setting Ar coefficient".
#include <QImage>

#include <vector>

#include "platform/ui/command_tables.h"
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_RECIPE_SELECT = 134;
inline constexpr int IDD_AR_COEF = 280;

// Recipe commands of the selector's menu 136 and tool bar 129.
inline constexpr int ID_RECIPE_NEW = 32835;
inline constexpr int ID_RECIPE_SELECT = 32778;
inline constexpr int ID_RECIPE_EDIT = 32776;
inline constexpr int ID_RECIPE_COPY = 32779;
inline constexpr int ID_RECIPE_PASTE = 32780;
inline constexpr int ID_RECIPE_DELETE = 32777;

const plat::ui::DialogTemplate& RecipeSelectTemplate();
const std::vector<plat::ui::MenuItem>& RecipeSelectMenu();        // menu 136
const std::vector<plat::ui::ToolButton>& RecipeSelectToolBar();   // tool bar 129
// 16 x 16 pictures of the selector's icons: 141 empty slot, 139 Scan,
// 140 Trend, 138 Analog, 142 Calibration, 143 Degas, 191 He leak; a null
// image for any other number.
QImage RecipeModeIcon(int iconId);
const plat::ui::DialogTemplate& ArCoefTemplate();

}  // namespace res
