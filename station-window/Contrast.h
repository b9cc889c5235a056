#pragma once

#include <QColor>

namespace quorvex {

// The relative luminance of a colour on an sRGB screen, 0 (black) to 1 (white): how light it
// looks, whatever its hue.
[[nodiscard]] double RelativeLuminance(const QColor& colour);

// How far apart two colours are in lightness, 1 (the same) to 21 (black on white). Large text
// reads from 3 up, small text from 4.5.
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// Dark text on a light colour, white on a dark one: whichever stands out more.
[[nodiscard]] QColor ReadableTextOn(const QColor& background);

}  // namespace quorvex
