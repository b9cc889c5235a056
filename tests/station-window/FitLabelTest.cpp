// The tiles' one-line texts: shrunk to the width they are given, never cut off.
#include <QApplication>
#include <QFontMetricsF>
#include <QTest>
#include <cmath>

#include "DesignFont.h"
#include "FitLabel.h"

namespace {

constexpr qreal kLargest = 30;  // the size of a tile's state
constexpr qreal kSmallest = 6;

class FitLabelTest final : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void FittedFontFitsTheWidth_data();
  void FittedFontFitsTheWidth();
};

QFont Large() {
  QFont font = quorvex::DesignFont();
  font.setPointSizeF(kLargest);
  font.setBold(true);
  return font;
}

void FitLabelTest::FittedFontFitsTheWidth_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qreal>("share");  // of the text's width at the full size
  QTest::newRow("room to spare: as it is") << QStringLiteral("ГОТОВО") << 2.0;
  QTest::newRow("just its width: as it is") << QStringLiteral("ждёт прибор") << 1.0;
  QTest::newRow("a little narrower") << QStringLiteral("сектор 12 (10 из 12)") << 0.9;
  QTest::newRow("half as wide") << QStringLiteral("сектор 12 (10 из 12)") << 0.5;
  QTest::newRow("too narrow for any size: the smallest")
      << QStringLiteral("снимите прибор") << 0.01;
}

void FitLabelTest::FittedFontFitsTheWidth() {
  QFETCH(QString, text);
  QFETCH(qreal, share);
  const QFont font = Large();
  const qreal full = QFontMetricsF(font).horizontalAdvance(text);
  const int width = static_cast<int>(std::ceil(full * share));
  const QFont fitted = quorvex::FittedFont(font, text, width, kSmallest);

  QCOMPARE(fitted.bold(), font.bold());
  QCOMPARE(fitted.family(), font.family());
  if (share >= 1) {
    QCOMPARE(fitted.pointSizeF(), kLargest);
  } else if (fitted.pointSizeF() > kSmallest) {
    QVERIFY(QFontMetricsF(fitted).horizontalAdvance(text) <= width);
    // Shrunk about in proportion, not to a crumb.
    QVERIFY2(fitted.pointSizeF() >= kLargest * share * 0.8,
             qPrintable(QString::number(fitted.pointSizeF())));
  } else {
    QCOMPARE(fitted.pointSizeF(), kSmallest);
  }
}

}  // namespace

QTEST_MAIN(FitLabelTest)
#include "FitLabelTest.moc"
