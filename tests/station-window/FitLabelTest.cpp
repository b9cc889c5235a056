// The tiles' one-line texts: drawn as large as their room allows within a range, never cut off,
// and grown when a tile has room to spare.
#include <QApplication>
#include <QFontMetricsF>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "DesignFont.h"
#include "FitLabel.h"

namespace {

constexpr qreal kOwnSize = 24;  // the size a tile's state asks room for
constexpr qreal kLargest = 72;
constexpr qreal kSmallest = 6;

class FitLabelTest final : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void FittedFontFitsItsRoom_data();
  void FittedFontFitsItsRoom();
};

QFont At(qreal points) {
  QFont font = quorvex::DesignFont();
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

void FitLabelTest::FittedFontFitsItsRoom_data() {
  QTest::addColumn<QString>("text");
  // The room: the text's width and height at `points`, times the shares.
  QTest::addColumn<qreal>("points");
  QTest::addColumn<qreal>("widthShare");
  QTest::addColumn<qreal>("heightShare");
  QTest::newRow("room for its own size") << QStringLiteral("ждёт прибор") << kOwnSize << 1.0 << 1.0;
  QTest::newRow("a tile alone on a wide screen: grows")
      << QStringLiteral("ГОТОВО") << 48.0 << 1.0 << 1.0;
  QTest::newRow("more room than the largest: the largest")
      << QStringLiteral("ГОТОВО") << kLargest << 3.0 << 3.0;
  QTest::newRow("narrower: shrinks to the width")
      << QStringLiteral("сектор 12 (10 из 12)") << kOwnSize << 0.5 << 2.0;
  QTest::newRow("lower: shrinks to the height") << QStringLiteral("БРАК") << kOwnSize << 4.0 << 0.6;
  QTest::newRow("too small for any size: the smallest")
      << QStringLiteral("снимите прибор") << kOwnSize << 0.01 << 1.0;
}

void FitLabelTest::FittedFontFitsItsRoom() {
  QFETCH(QString, text);
  QFETCH(qreal, points);
  QFETCH(qreal, widthShare);
  QFETCH(qreal, heightShare);
  const QFontMetricsF room(At(points));
  const QSize area(static_cast<int>(std::ceil(room.horizontalAdvance(text) * widthShare)),
                   static_cast<int>(std::ceil(room.height() * heightShare)));
  const QFont fitted = quorvex::FittedFont(At(kOwnSize), text, area, kSmallest, kLargest);

  QVERIFY(fitted.bold());
  QCOMPARE(fitted.family(), At(kOwnSize).family());
  QVERIFY(fitted.pointSizeF() >= kSmallest && fitted.pointSizeF() <= kLargest);
  const qreal wanted = std::min(kLargest, points * std::min(widthShare, heightShare));
  if (wanted < kSmallest) {
    QCOMPARE(fitted.pointSizeF(), kSmallest);
    return;
  }
  const QFontMetricsF drawn(fitted);
  QVERIFY(drawn.horizontalAdvance(text) <= area.width());
  QVERIFY(drawn.height() <= area.height());
  // As large as the room allows, near enough: not a crumb in a large tile.
  QVERIFY2(fitted.pointSizeF() >= wanted * 0.85, qPrintable(QString::number(fitted.pointSizeF())));
}

}  // namespace

QTEST_MAIN(FitLabelTest)
#include "FitLabelTest.moc"
