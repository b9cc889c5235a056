/*
 * Builds the «О программе» dialog: a centred, wrapped label with the program's name, what the
 * station does and its version from kVersion, above a single Close button labelled in Russian.
 */
#include "StationAbout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DesignFont.h"
#include "QuorvexVersion.h"

namespace quorvex {

StationAbout::StationAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("about"));
  setWindowTitle(QStringLiteral("О программе"));
  setFont(DesignFont());
  auto* text = new QLabel(
      QStringLiteral("Quorvex — станция\n\nСтанция программирования приборов на производственной "
                     "линии: каждое гнездо задания программирует каждый поставленный на него "
                     "прибор и показывает итог, пока прибор не снимут.\n\nВерсия %1")
          .arg(QLatin1String(kVersion)),
      this);
  text->setObjectName(QStringLiteral("aboutText"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
  // The Close role emits rejected, not accepted, so it is wired to reject(), which closes the
  // dialog.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
  // Keeps the wrapped paragraph from being squeezed into a narrow column.
  setMinimumWidth(420);
}

}  // namespace quorvex
