#pragma once

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace quorvex::test {

// The environment of a window a test starts as a program of its own: no screen, and its
// settings in `dir`, never the user's.
inline QProcessEnvironment OffscreenEnvironment(const QTemporaryDir& dir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  return environment;
}

}  // namespace quorvex::test
