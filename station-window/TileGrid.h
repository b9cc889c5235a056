#pragma once

#include <QSize>
#include <QWidget>
#include <vector>

#include "SlotTile.h"

class QGridLayout;

namespace quorvex {

// How many columns `count` tiles are laid out in on an area of `size`.
[[nodiscard]] int GridColumns(int count, QSize size);

// The tiles of a run, in rows, slot 1 at the top left. Laid out afresh for every run, so that
// nothing of a run with more slots (a column's stretch) is left for the next.
class TileGrid final : public QWidget {
  Q_OBJECT

 public:
  explicit TileGrid(QWidget* parent);

  // The tiles of a new run, in slot order; the old ones are gone.
  void Rebuild(const std::vector<TileModel>& tiles);
  // Slot `slot`'s tile (from 1); none outside the run's slots.
  [[nodiscard]] SlotTile* Tile(int slot) const;
  [[nodiscard]] const std::vector<SlotTile*>& Tiles() const { return tiles_; }
  [[nodiscard]] int Columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Puts the tiles in a fresh grid of `columns`.
  void LayOut(int columns);

  std::vector<SlotTile*> tiles_;
  QGridLayout* layout_ = nullptr;
  int columns_ = 0;
};

}  // namespace quorvex
