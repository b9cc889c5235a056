#pragma once

#include <QLineEdit>
#include <QString>

namespace quorvex {

// Where a barcode scanner types a unit's number, then Enter. The line ends here: its Enter is
// taken by this input and goes no further, so that it can never press a button of the window
// («Стоп» above all), whatever has the focus around it.
class ScanInput final : public QLineEdit {
  Q_OBJECT

 public:
  explicit ScanInput(QWidget* parent);

 Q_SIGNALS:
  // A line ended with Enter, read as the keys pressed (KeysPressed); never an empty one.
  void Scanned(const QString& number);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvex
