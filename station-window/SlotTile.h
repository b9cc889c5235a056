#pragma once

#include <QWidget>

#include "TileModel.h"

class QLabel;
class QProgressBar;

namespace quorvex {

class FitLabel;

// One slot as it is seen from across the room: its number and port, what it is doing in large
// letters on the colour of its state, the sector's transfer, what ended a unit, what the
// operator has to do, and a failing hook. It shows a TileModel and keeps it: what the tile says
// is read from Model(), never from its colours.
class SlotTile final : public QWidget {
  Q_OBJECT

 public:
  SlotTile(const TileModel& model, QWidget* parent);

  void Show(const TileModel& model);
  [[nodiscard]] const TileModel& Model() const { return model_; }

 Q_SIGNALS:
  // The operator clicked the tile (to give its unit the next number).
  void Clicked(int slot);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TileModel model_;
  FitLabel* title_;
  FitLabel* state_;
  QProgressBar* progress_;
  QLabel* cause_;
  FitLabel* footer_;
  QLabel* hook_;
  FitLabel* counts_;
};

}  // namespace quorvex
