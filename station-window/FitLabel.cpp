#include "FitLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorvex {
namespace {

// The font's size is tried down in steps this large.
constexpr qreal kPointStep = 0.5;

}  // namespace

QFont FittedFont(const QFont& font, const QString& text, int width, qreal smallestPoints) {
  const qreal full = QFontMetricsF(font).horizontalAdvance(text);
  if (full <= width || font.pointSizeF() <= smallestPoints) return font;
  // Text widths grow nearly in proportion to the size: start there, then step down the rest.
  QFont fitted = font;
  qreal points = std::max(smallestPoints,
                          std::floor(font.pointSizeF() * width / full / kPointStep) * kPointStep);
  for (;;) {
    fitted.setPointSizeF(points);
    if (points <= smallestPoints || QFontMetricsF(fitted).horizontalAdvance(text) <= width) {
      return fitted;
    }
    points = std::max(smallestPoints, points - kPointStep);
  }
}

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QSize FitLabel::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

QSize FitLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void FitLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setFont(FittedFont(font(), text(), area.width()));
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(area, static_cast<int>(alignment()), text());
}

}  // namespace quorvex
