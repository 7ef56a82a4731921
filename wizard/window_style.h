#pragma once

#include "wizard/controls.h"

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

#include <vector>

// The look both windows share: the narrow dialog font, the blue header band across the top and
// the blue text panels beside it.
namespace ombrel {

QFont pixelFont(const QString& family, int pixels, bool bold = false);

// Sets the window's 11-pixel dialog font.
void useDialogFont(QWidget* window);

// The band across the top of a page or dialog, `width` wide, with its title in large white
// bold letters.
QLabel* headerBand(QWidget* parent, const char* name, int width, const QString& text);

// A read-only panel of white lines on the band's blue.
Memo* bandMemo(QWidget* parent, const char* name, QRect geometry, int fontPixels,
               const std::vector<QString>& lines);

} // namespace ombrel
