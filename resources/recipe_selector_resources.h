#pragma once
// Dialog 134 "Recipe Select" and dialog 280 "Setting Ar coefficient".
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_RECIPE_SELECT = 134;
inline constexpr int IDD_AR_COEF = 280;

// Recipe commands of the selector; the top strip holds a button for each
// until dialogs carry a tool bar of their own.
inline constexpr int ID_RECIPE_NEW = 32835;
inline constexpr int ID_RECIPE_SELECT = 32778;
inline constexpr int ID_RECIPE_EDIT = 32776;
inline constexpr int ID_RECIPE_COPY = 32779;
inline constexpr int ID_RECIPE_PASTE = 32780;
inline constexpr int ID_RECIPE_DELETE = 32777;

const plat::ui::DialogTemplate& RecipeSelectTemplate();
const plat::ui::DialogTemplate& ArCoefTemplate();

}  // namespace res
