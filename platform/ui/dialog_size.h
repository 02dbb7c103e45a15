#pragma once
// Resizing a dialog whose template does not let the operator resize it: the
// program may still give it another size (a dialog that shortens itself when
// it opens), and the operator still cannot drag it.
class QWidget;

namespace plat::ui {

// Sets the outer size of a dialog, also before it first shows, and keeps it
// fixed at the size it then has.
void SetDialogWindowSize(QWidget* dialog, int cx, int cy);

}  // namespace plat::ui
