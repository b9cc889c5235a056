#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "PortIdentity.h"
#include "RegistryAccessor.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace quorvex {

// What the station window remembers between runs, beside the operator window's settings.
struct StationSettings {
  QString auditFile;  // every unit's record is appended here; empty: no record
  QString hook;       // a command line run after each unit of a job that names no on-result
  QStringList slots;  // the slots (any slot form) of a job that names none, in order
};

inline constexpr const char* kStationSettingsKey = "\\Software\\Quorvex\\Station";

// What the store holds; a store without the key gives empty settings.
StationSettings LoadStationSettings(RegistryAccessor& store);
// False with *error set when the store cannot be written; what was written stays written.
bool SaveStationSettings(RegistryAccessor& store, const StationSettings& settings,
                         std::string* error);

// The hook's command line as a program and its arguments: words split at spaces, a word in
// double quotes kept whole ("C:\Program Files\lamp.exe" --slot). Empty for an empty line.
std::vector<std::string> SplitHookCommand(const QString& line);

// «Настройки станции»: the audit file, the hook, and the slots ticked in the list of the
// ports present (with those remembered but absent now), each stored by its name or, when
// asked, by where its USB adapter is plugged in. The ports are listed when the dialog opens and
// again at «Обновить список» (an adapter plugged in meanwhile), the ticks kept.
class StationSettingsDialog final : public QDialog {
 public:
  using PortLister = std::function<std::vector<PortIdentity>()>;

  StationSettingsDialog(const StationSettings& settings, const PortLister& listPorts,
                        QWidget* parent);

  // What the dialog shows now, as it would be stored.
  [[nodiscard]] StationSettings Settings() const;

 private:
  void ChooseAuditFile();
  // The ports present, ticked when one of `ticked` names them, then the ticked that are not.
  void ListPorts(const QStringList& ticked);

  PortLister listPorts_;
  QLineEdit* auditFile_;
  QLineEdit* hook_;
  QListWidget* ports_;
  QCheckBox* byLocation_;
};

}  // namespace quorvex
