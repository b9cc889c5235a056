#include "SlotTile.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>
#include <initializer_list>

#include "DesignFont.h"
#include "FitLabel.h"

namespace quorvex {
namespace {

QFont Sized(int points, bool bold) {
  QFont font = DesignFont();
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

void Colour(QWidget& widget, const QColor& background, const QColor& text) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  widget.setPalette(palette);
}

}  // namespace

SlotTile::SlotTile(const TileModel& model, QWidget* parent)
    : QWidget(parent),
      title_(new FitLabel(QString::number(model.slot) + QStringLiteral("  ") + model.port, this)),
      state_(new FitLabel(this)),
      progress_(new QProgressBar(this)),
      cause_(new QLabel(this)),
      footer_(new FitLabel(this)),
      hook_(new QLabel(this)),
      counts_(new FitLabel(this)) {
  setObjectName(QStringLiteral("slot%1").arg(model.slot));
  title_->setObjectName(QStringLiteral("title"));
  state_->setObjectName(QStringLiteral("state"));
  progress_->setObjectName(QStringLiteral("progress"));
  cause_->setObjectName(QStringLiteral("cause"));
  footer_->setObjectName(QStringLiteral("footer"));
  hook_->setObjectName(QStringLiteral("hook"));
  counts_->setObjectName(QStringLiteral("counts"));
  // Each large text asks room for its own size and is drawn as large as its room allows
  // (FitLabel): sixteen tiles on a laptop's screen keep every word whole, a lone tile's verdict
  // fills it.
  title_->setFont(Sized(16, true));
  title_->SetRange(9, 32);
  state_->setFont(Sized(28, true));
  state_->SetRange(12, 96);
  footer_->setFont(Sized(16, true));
  footer_->SetRange(9, 32);
  counts_->setFont(Sized(10, false));
  counts_->SetRange(6, 14);
  cause_->setFont(Sized(11, false));
  hook_->setFont(Sized(10, false));
  progress_->setFont(Sized(11, false));
  progress_->setRange(0, 100);
  cause_->setWordWrap(true);
  hook_->setWordWrap(true);
  hook_->setAutoFillBackground(true);
  Colour(*hook_, HookTroubleBackground(), HookTroubleText());
  for (QLabel* label :
       std::initializer_list<QLabel*>{title_, state_, cause_, footer_, hook_, counts_}) {
    label->setAlignment(Qt::AlignCenter);
  }
  // The room left over goes to the verdict first, then to the title and what to do.
  auto* layout = new QVBoxLayout(this);
  // Tight: sixteen tiles on a laptop's screen, the log shown, keep every line whole.
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(0);
  layout->addWidget(title_, 1);
  layout->addWidget(state_, 3);
  layout->addWidget(progress_);
  layout->addWidget(cause_);
  layout->addWidget(footer_, 1);
  layout->addWidget(hook_);
  layout->addWidget(counts_);
  setAutoFillBackground(true);
  Show(model);
}

void SlotTile::Show(const TileModel& model) {
  model_ = model;
  const TileLook look = LookOf(model_);
  Colour(*this, look.background, look.text);
  // The verdict's shape before its word, as large.
  state_->SetMark(look.symbol);
  state_->setText(look.word);
  progress_->setVisible(look.progress);
  progress_->setValue(model_.percent);
  cause_->setText(look.causeText);
  cause_->setVisible(look.cause && !look.causeText.isEmpty());
  // The unit's number, read off its tile against its label, in the place of the port's name
  // while the unit is there: a line of its own would take the height a cause needs.
  title_->setText(QString::number(model_.slot) + QStringLiteral("  ") +
                  (look.number.isEmpty() ? model_.port : look.number));
  title_->setToolTip(model_.port);
  // A slot that fails more than the others is a cable or an adapter.
  counts_->setText(QStringLiteral("годных %1  брак %2  прервано %3  всего %4")
                       .arg(model_.counts.passed)
                       .arg(model_.counts.failed)
                       .arg(model_.counts.stopped)
                       .arg(model_.counts.Total()));
  footer_->setText(look.footer);
  footer_->setVisible(!look.footer.isEmpty());
  // A lamp, a label printer or the line's MES that failed for this slot's last unit.
  hook_->setText(model_.hookTrouble.isEmpty() ? QString()
                                              : QStringLiteral("⚠ ") + model_.hookTrouble);
  hook_->setVisible(!model_.hookTrouble.isEmpty());
}

void SlotTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT Clicked(model_.slot);
  QWidget::mousePressEvent(event);
}

}  // namespace quorvex
