#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

namespace quorvex {

// `font` at the largest size from `smallestPoints` to `largestPoints` at which `text`, on one
// line, fits `area`: at most its width wide and its height high. `smallestPoints` when nothing
// fits.
QFont FittedFont(const QFont& font, const QString& text, QSize area, qreal smallestPoints,
                 qreal largestPoints);

// A one-line label whose text is drawn as large as the room it is given allows, within a range:
// a tile's large words stay whole however many tiles share the screen, and grow when a tile
// has room to spare. The font set on it is the size it asks room for; it asks for no width, so
// that tiles side by side share the width equally, and it can be squeezed down to the height
// of its smallest size.
class FitLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit FitLabel(const QString& text, QWidget* parent = nullptr);
  explicit FitLabel(QWidget* parent = nullptr) : FitLabel(QString(), parent) {}

  // The sizes the text may be drawn at, in points.
  void SetRange(qreal smallestPoints, qreal largestPoints);
  [[nodiscard]] qreal SmallestPoints() const { return smallest_; }
  // A shape drawn before the text, in the same size: a verdict's ✔ beside its word. The text
  // stays the word alone.
  void SetMark(const QString& mark);
  // What is drawn: the mark, if any, and the text.
  [[nodiscard]] QString DrawnText() const;
  // The font the text is drawn in at the label's present size.
  [[nodiscard]] QFont DrawnFont() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString mark_;
  qreal smallest_ = 6;
  qreal largest_ = 0;  // 0: the font's own size
};

}  // namespace quorvex
