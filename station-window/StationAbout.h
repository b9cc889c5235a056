#pragma once

#include <QDialog>

namespace quorvex {

// «Справка → О программе»: what the station window is for, and its version.
class StationAbout final : public QDialog {
 public:
  explicit StationAbout(QWidget* parent);
};

}  // namespace quorvex
