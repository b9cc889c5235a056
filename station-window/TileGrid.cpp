#include "TileGrid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

namespace quorvex {
namespace {

// The shape a tile reads best in, width to height: a verdict's word is wider than it is high.
constexpr double kTileShape = 1.6;

}  // namespace

int GridColumns(int count, QSize size) {
  // The number of columns that gives the largest tiles of that shape: each column count makes
  // tiles of a width and a height, and the shape's share of the smaller of the two is what a
  // tile of that shape could be.
  int best = 1;
  double bestSize = -1;
  for (int columns = 1; columns <= std::max(count, 1); ++columns) {
    const int rows = (count + columns - 1) / columns;
    const double width = static_cast<double>(size.width()) / columns;
    const double height = static_cast<double>(size.height()) / std::max(rows, 1);
    const double tile = std::min(width / kTileShape, height);
    if (tile > bestSize) {
      bestSize = tile;
      best = columns;
    }
  }
  return best;
}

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
