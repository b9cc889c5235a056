#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <vector>

namespace quorvex {

// The station's log below the tiles: every line with its time and the slot it is about.
class StationLog final : public QPlainTextEdit {
 public:
  explicit StationLog(QWidget* parent);

  // The names lines of slot 1, 2, ... are told by, from the run's start.
  void SetSlotNames(std::vector<QString> names) { names_ = std::move(names); }
  // `text`, each of its lines, for `slot` (0: the station as a whole).
  void Append(int slot, const QString& text);

 private:
  std::vector<QString> names_;
};

}  // namespace quorvex
