#include "ScanInput.h"

#include <QKeyEvent>

#include "ScannedKeys.h"

namespace quorvex {

ScanInput::ScanInput(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("scan"));
  setPlaceholderText(QStringLiteral("сканируйте номер прибора"));
  // A scanner types faster than any operator, and a number never needs correcting here: what
  // was typed wrong is refused and scanned again.
  setClearButtonEnabled(false);
}

void ScanInput::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // QLineEdit would pass the Enter on to its parents after handling it: it stops here.
  event->accept();
  const QString number = KeysPressed(text());
  clear();
  if (!number.isEmpty()) Q_EMIT Scanned(number);
}

}  // namespace quorvex
