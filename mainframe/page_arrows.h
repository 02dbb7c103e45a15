#pragma once
// The up and down triangles drawn on the page buttons of the dialogs that list
// the sensors a page at a time, in the system's button colours.
#include <QImage>

QImage PageArrowBitmap(bool up);
