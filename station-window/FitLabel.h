#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

namespace quorvex {

// `font` as large as it is, or smaller, so that `text` on one line is at most `width` pixels
// wide; never under `smallestPoints`.
QFont FittedFont(const QFont& font, const QString& text, int width, qreal smallestPoints = 6);

// A one-line label whose text shrinks to the width it is given instead of being cut off: a
// tile's large words stay whole however many tiles share the window's width. Its size hints
// do not ask for the text's full width, so tiles side by side share the width equally.
class FitLabel final : public QLabel {
 public:
  explicit FitLabel(const QString& text, QWidget* parent = nullptr);
  explicit FitLabel(QWidget* parent = nullptr) : FitLabel(QString(), parent) {}

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvex
