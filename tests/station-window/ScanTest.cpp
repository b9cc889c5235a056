// A scanner's line as the station window reads it: the keys pressed whatever the keyboard
// layout, and the scan input's Enter, which stays in it.
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QtTest>

#include "ScanInput.h"
#include "ScannedKeys.h"

namespace quorvex::test {
namespace {

// Records the keys that reach it from its children.
class Parent final : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++keys;
    event->accept();
  }
};

// A scanner typing `text` key by key; on a Russian layout its text is Cyrillic, which
// QTest::keyClicks does not type.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
  }
}

}  // namespace

class ScanTest final : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keysPressedOnARussianLayout_data();
  void keysPressedOnARussianLayout();
  void enterEndsTheLineAndGoesNoFurther();
};

void ScanTest::keysPressedOnARussianLayout_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("keys");
  const auto row = [](const char* name, const char* typed, const char* keys) {
    QTest::newRow(name) << QString::fromUtf8(typed) << QString::fromUtf8(keys);
  };
  row("Latin as it is", "A123-b/7.x_9", "A123-b/7.x_9");
  row("capital on the Russian layout", "Ф123", "A123");
  row("small letters", "фыв", "asd");
  row("the whole top row", "ЙЦУКЕНГШЩЗХЪ", "QWERTYUIOP{}");
  row("the whole home row", "фывапролджэ", "asdfghjkl;'");
  row("the whole bottom row", "ячсмитьбю", "zxcvbnm,.");
  row("shifted punctuation keys", "ЖЭБЮЁё", ":\"<>~`");
  row("the Russian dot is the slash key", "ЙЦ.12", "QW/12");
  row("the Russian comma is Shift and the slash key", "Ф,", "A?");
  row("a dot without a Cyrillic letter stays a dot", "12.34", "12.34");
  row("number sign", "№5", "#5");
  row("a dot typed on the Russian layout", "Ф1ю2", "A1.2");
  row("spaces, tabs and CR dropped", " A 1\t2\r", "A12");
  row("the slot's colon on the Russian layout", "2ЖФ9", "2:A9");
  row("slot before a Latin number", "2:A9", "2:A9");
  row("only spaces", "  \r", "");
}

void ScanTest::keysPressedOnARussianLayout() {
  QFETCH(QString, typed);
  QFETCH(QString, keys);
  QCOMPARE(KeysPressed(typed), keys);
}

// The scanner's Enter ends the number and reaches nothing around the input: a window's button
// or its default never sees it; an empty line says nothing.
void ScanTest::enterEndsTheLineAndGoesNoFurther() {
  Parent parent;
  auto* input = new ScanInput(&parent);
  (new QVBoxLayout(&parent))->addWidget(input);
  QStringList scanned;
  connect(input, &ScanInput::Scanned, this, [&scanned](const QString& n) { scanned << n; });
  parent.show();
  QVERIFY(QTest::qWaitForWindowExposed(&parent));

  Type(input, QStringLiteral("Ф12"));
  QTest::keyClick(input, Qt::Key_Return);
  QTest::keyClick(input, Qt::Key_Return);  // an empty line
  Type(input, QStringLiteral(" B 7 "));
  QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(scanned, (QStringList{QStringLiteral("A12"), QStringLiteral("B7")}));
  QCOMPARE(parent.keys, 0);
  QVERIFY(input->text().isEmpty());
}

}  // namespace quorvex::test

QTEST_MAIN(quorvex::test::ScanTest)
#include "ScanTest.moc"
