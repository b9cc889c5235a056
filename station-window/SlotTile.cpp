#include "SlotTile.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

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
      symbol_(new FitLabel(this)),
      state_(new FitLabel(this)),
      progress_(new QProgressBar(this)),
      cause_(new QLabel(this)),
      footer_(new FitLabel(this)),
      hook_(new QLabel(this)) {
  setObjectName(QStringLiteral("slot%1").arg(model.slot));
  title_->setObjectName(QStringLiteral("title"));
  symbol_->setObjectName(QStringLiteral("symbol"));
  state_->setObjectName(QStringLiteral("state"));
  progress_->setObjectName(QStringLiteral("progress"));
  cause_->setObjectName(QStringLiteral("cause"));
  footer_->setObjectName(QStringLiteral("footer"));
  hook_->setObjectName(QStringLiteral("hook"));
  title_->setFont(Sized(18, true));
  symbol_->setFont(Sized(30, true));
  state_->setFont(Sized(30, true));
  cause_->setFont(Sized(14, false));
  footer_->setFont(Sized(20, true));
  hook_->setFont(Sized(12, false));
  progress_->setFont(Sized(14, false));
  progress_->setRange(0, 100);
  progress_->setMinimumHeight(32);
  cause_->setWordWrap(true);
  hook_->setWordWrap(true);
  hook_->setAutoFillBackground(true);
  Colour(*hook_, HookTroubleBackground(), HookTroubleText());
  for (QLabel* label : {title_, state_, cause_, footer_, hook_}) {
    label->setAlignment(Qt::AlignCenter);
  }
  symbol_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* verdict = new QHBoxLayout;
  verdict->addWidget(symbol_);
  verdict->addWidget(state_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addStretch();
  layout->addLayout(verdict);
  layout->addWidget(progress_);
  layout->addWidget(cause_);
  layout->addWidget(footer_);
  layout->addStretch();
  layout->addWidget(hook_);
  setMinimumSize(280, 200);
  setAutoFillBackground(true);
  Show(model);
}

void SlotTile::Show(const TileModel& model) {
  model_ = model;
  const TileLook look = LookOf(model_);
  Colour(*this, look.background, look.text);
  symbol_->setText(look.symbol);
  symbol_->setVisible(!look.symbol.isEmpty());
  state_->setText(look.word);
  progress_->setVisible(look.progress);
  progress_->setValue(model_.percent);
  cause_->setText(model_.cause);
  cause_->setVisible(look.cause && !model_.cause.isEmpty());
  footer_->setText(look.footer);
  footer_->setVisible(!look.footer.isEmpty());
  // A lamp, a label printer or the line's MES that failed for this slot's last unit.
  hook_->setText(model_.hookTrouble.isEmpty() ? QString()
                                              : QStringLiteral("⚠ ") + model_.hookTrouble);
  hook_->setVisible(!model_.hookTrouble.isEmpty());
}

}  // namespace quorvex
