#include "StationLog.h"

#include <QTime>

namespace quorvex {
namespace {

// Enough for a shift of a busy line; the audit file keeps every unit's record anyway.
constexpr int kMostLines = 10000;

}  // namespace

StationLog::StationLog(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("log"));
  setReadOnly(true);
  setMaximumBlockCount(kMostLines);
}

void StationLog::Append(int slot, const QString& text) {
  // The local time, as the operator reads it off the wall clock.
  QString prefix = QTime::currentTime().toString(QStringLiteral("HH:mm:ss  "));
  if (slot >= 1 && static_cast<std::size_t>(slot) <= names_.size()) {
    prefix += QStringLiteral("%1 %2: ").arg(slot).arg(names_[static_cast<std::size_t>(slot) - 1]);
  }
  for (const QString& line : text.split(QLatin1Char('\n'))) appendPlainText(prefix + line);
}

}  // namespace quorvex
