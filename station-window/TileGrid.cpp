#include "TileGrid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

namespace quorvex {
namespace {

// Tiles in a row before the next row starts.
constexpr int kTilesPerRow = 4;

}  // namespace

int GridColumns(int count, QSize) { return std::clamp(count, 1, kTilesPerRow); }

TileGrid::TileGrid(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("tiles")); }

void TileGrid::Rebuild(const std::vector<TileModel>& tiles) {
  for (SlotTile* tile : tiles_) delete tile;
  tiles_.clear();
  for (const TileModel& model : tiles) tiles_.push_back(new SlotTile(model, this));
  LayOut(GridColumns(static_cast<int>(tiles_.size()), size()));
}

SlotTile* TileGrid::Tile(int slot) const {
  if (slot < 1 || static_cast<std::size_t>(slot) > tiles_.size()) return nullptr;
  return tiles_[static_cast<std::size_t>(slot) - 1];
}

void TileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int columns = GridColumns(static_cast<int>(tiles_.size()), event->size());
  if (columns != columns_) LayOut(columns);
}

void TileGrid::LayOut(int columns) {
  // A layout keeps its columns' stretches and minimum widths: a new one starts from none.
  delete layout_;
  layout_ = new QGridLayout(this);
  columns_ = columns;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const int place = static_cast<int>(i);
    layout_->addWidget(tiles_[i], place / columns, place % columns);
  }
  // Equal widths and heights, whatever a tile's words ask for.
  for (int column = 0; column < columns; ++column) layout_->setColumnStretch(column, 1);
  for (int row = 0; row < layout_->rowCount(); ++row) layout_->setRowStretch(row, 1);
}

}  // namespace quorvex
