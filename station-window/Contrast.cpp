/*
 * Chooses dark or white text for a background by contrast: each colour is converted to RGB, its
 * channels made linear and weighted into one luminance, and two luminances are compared as a
 * ratio.
 */
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace quorvex {
namespace {

const QColor kDarkText(0x11, 0x11, 0x11);
const QColor kWhiteText(0xFF, 0xFF, 0xFF);

// An sRGB channel's light, undoing the screen's gamma.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double first = RelativeLuminance(a);
  const double second = RelativeLuminance(b);
  // The 0.05 added to both sides keeps the ratio finite when one colour is black: black against
  // white gives (1 + 0.05) / (0 + 0.05) = 21.
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableTextOn(const QColor& background) {
  // On a tie the dark text wins.
  return ContrastRatio(background, kDarkText) >= ContrastRatio(background, kWhiteText) ? kDarkText
                                                                                       : kWhiteText;
}

}  // namespace quorvex
