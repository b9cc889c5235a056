/*
 * Sizes a label's font to the room it has. FittedFont makes one estimate from measurements at the
 * largest size, then steps down by half points until the text fits or the smallest size is
 * reached. FitLabel runs that search on each paint, with its mark put before its text, and asks
 * for no width, so layouts can give it any width.
 */
#include "FitLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorvex {
namespace {

// The font's size is tried down in steps this large.
constexpr qreal kPointStep = 0.5;

bool Fits(const QFont& font, const QString& text, QSize area) {
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(text) <= area.width() && metrics.height() <= area.height();
}

QFont AtPoints(const QFont& font, qreal points) {
  QFont sized = font;
  sized.setPointSizeF(points);
  return sized;
}

}  // namespace

QFont FittedFont(const QFont& font, const QString& text, QSize area, qreal smallestPoints,
                 qreal largestPoints) {
  // Text grows nearly in proportion to the size: start from the size that would just fit
  // either way, then step down the rest of the way.
  const QFont probe = AtPoints(font, largestPoints);
  const QFontMetricsF metrics(probe);
  qreal scale = area.height() / metrics.height();
  const qreal width = metrics.horizontalAdvance(text);
  // Empty text has no width to divide by, so only the height limits the scale.
  if (width > 0) scale = std::min(scale, area.width() / width);
  // Worked example: largest 20 pt, metrics height 40 for an area 30 high gives 0.75, and a width
  // ratio of 0.6 is smaller, so floor(20 × 0.6 / 0.5) × 0.5 = 12 pt is the first size tried.
  qreal points =
      std::clamp(std::floor(largestPoints * std::min(scale, 1.0) / kPointStep) * kPointStep,
                 smallestPoints, largestPoints);
  for (;;) {
    QFont fitted = AtPoints(font, points);
    // At the smallest size the font is returned even if the text still overflows.
    if (points <= smallestPoints || Fits(fitted, text, area)) return fitted;
    points = std::max(smallestPoints, points - kPointStep);
  }
}

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void FitLabel::SetRange(qreal smallestPoints, qreal largestPoints) {
  smallest_ = smallestPoints;
  largest_ = largestPoints;
  updateGeometry();
  update();
}

void FitLabel::SetMark(const QString& mark) {
  if (mark == mark_) return;
  mark_ = mark;
  update();
}

QString FitLabel::DrawnText() const {
  return mark_.isEmpty() ? text() : mark_ + QStringLiteral(" ") + text();
}

QFont FitLabel::DrawnFont() const {
  const qreal largest = largest_ > 0 ? largest_ : font().pointSizeF();
  // The min keeps the range ordered when the font's own size is below smallest_, so the clamp in
  // FittedFont gets a low end no higher than its high end.
  return FittedFont(font(), DrawnText(), contentsRect().size(), std::min(smallest_, largest),
                    largest);
}

QSize FitLabel::sizeHint() const {
  return {0, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

QSize FitLabel::minimumSizeHint() const {
  // Same ordering as in DrawnFont, so the label never asks for more height than its font needs.
  const QFont smallest = AtPoints(font(), std::min(smallest_, font().pointSizeF()));
  return {0, static_cast<int>(std::ceil(QFontMetricsF(smallest).height()))};
}

void FitLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(DrawnFont());
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), static_cast<int>(alignment()), DrawnText());
}

}  // namespace quorvex
