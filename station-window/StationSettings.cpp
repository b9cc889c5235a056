/*
 * Keeps the station's audit file, result command and default slots under one registry key, and
 * lets the operator edit them in a dialog. LoadStationSettings reads the three string values and
 * splits the slots at newlines; SaveStationSettings writes them back joined by newlines. The
 * dialog builds its port list from the lister it is given. It ticks each present port that a
 * remembered slot names, then adds the remembered slots that name no present port. Settings()
 * reads the widgets back into the same structure, so the refresh button can rebuild the list from
 * it without losing ticks.
 */
#include "StationSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "PortSpec.h"

namespace quorvex {
namespace {

const char* const kValueAuditFile = "AuditFile";
const char* const kValueOnResult = "OnResult";
const char* const kValueSlots = "Slots";  // one slot a line

// What a ticked port is stored as: its name, or where it is plugged in when that is asked
// for and known.
constexpr int kNameRole = Qt::UserRole;
// The two forms a list item can be stored under. Items for absent ports get no location, so
// Settings() stores them under their remembered text.
constexpr int kLocationRole = Qt::UserRole + 1;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text); }

// A remembered slot in any form names this port.
bool Names(const QString& slot, const PortIdentity& port) {
  return NamesPort(ParsePortSpec(slot.toStdString()), port);
}

QString ByLocationPrefix() { return QString::fromLatin1(kByLocationPrefix); }

// For example, a port with name COM3, description "USB Serial" and location 1-4 reads "COM3 — USB
// Serial (USB 1-4)"; an empty description or location leaves its part out.
QString PortText(const PortIdentity& port) {
  QString text = FromUtf8(port.name);
  if (!port.description.empty()) text += QStringLiteral(" — ") + FromUtf8(port.description);
  if (!port.location.empty()) text += QStringLiteral(" (USB ") + FromUtf8(port.location) + ')';
  return text;
}

}  // namespace

StationSettings LoadStationSettings(RegistryAccessor& store) {
  StationSettings settings;
  // Opened with false here where saving passes true; if the key is missing or fails to open, all
  // three fields stay empty.
  if (!store.KeyExists(kStationSettingsKey) || !store.OpenKey(kStationSettingsKey, false)) {
    return settings;
  }
  settings.auditFile = FromUtf8(store.ReadString(kValueAuditFile));
  settings.hook = FromUtf8(store.ReadString(kValueOnResult));
  // SkipEmptyParts drops blank lines, so "COM3\n\nCOM5" gives two slots and an empty value gives
  // none rather than one empty slot.
  settings.slots = FromUtf8(store.ReadString(kValueSlots)).split('\n', Qt::SkipEmptyParts);
  return settings;
}

bool SaveStationSettings(RegistryAccessor& store, const StationSettings& settings,
                         std::string* error) {
  try {
    // error must not be null; it is dereferenced on either failure path.
    if (!store.OpenKey(kStationSettingsKey, true)) {
      *error = FailedToSetMessage(kStationSettingsKey);
      return false;
    }
    // Values are written one by one, so a RegistryError thrown by a later write leaves the earlier
    // ones stored.
    store.WriteString(kValueAuditFile, settings.auditFile.toStdString());
    store.WriteString(kValueOnResult, settings.hook.toStdString());
    store.WriteString(kValueSlots, settings.slots.join('\n').toStdString());
  } catch (const RegistryError& failure) {
    *error = failure.what();
    return false;
  }
  return true;
}

std::vector<std::string> SplitHookCommand(const QString& line) {
  std::vector<std::string> words;
  // Each word is converted to UTF-8; a quoted path with spaces stays one word.
  for (const QString& word : QProcess::splitCommand(line)) words.push_back(word.toStdString());
  return words;
}

StationSettingsDialog::StationSettingsDialog(const StationSettings& settings,
                                             const PortLister& listPorts, QWidget* parent)
    : QDialog(parent),
      listPorts_(listPorts),
      auditFile_(new QLineEdit(settings.auditFile, this)),
      hook_(new QLineEdit(settings.hook, this)),
      ports_(new QListWidget(this)),
      byLocation_(new QCheckBox(QStringLiteral("Запоминать гнёзда по месту подключения USB "
                                               "(номер порта может смениться)"),
                                this)) {
  setObjectName(QStringLiteral("StationSettings"));
  setWindowTitle(QStringLiteral("Настройки станции"));
  auditFile_->setObjectName(QStringLiteral("auditFile"));
  hook_->setObjectName(QStringLiteral("hook"));
  ports_->setObjectName(QStringLiteral("ports"));
  byLocation_->setObjectName(QStringLiteral("byLocation"));

  // The box starts ticked when any remembered slot is in the by-location form.
  ListPorts(settings.slots);
  byLocation_->setChecked(
      std::any_of(settings.slots.begin(), settings.slots.end(),
                  [](const QString& slot) { return slot.startsWith(ByLocationPrefix()); }));

  auto* browse = new QPushButton(QStringLiteral("&Обзор..."), this);
  connect(browse, &QPushButton::clicked, this, &StationSettingsDialog::ChooseAuditFile);
  auto* auditRow = new QHBoxLayout;
  auditRow->addWidget(auditFile_, 1);
  auditRow->addWidget(browse);

  auto* auditLabel = new QLabel(
      QStringLiteral("&Журнал записей (строка JSON на каждый прибор; пусто — без журнала):"), this);
  auditLabel->setBuddy(auditFile_);
  auto* hookLabel =
      new QLabel(QStringLiteral("&Команда по итогу прибора (для заданий без on-result):"), this);
  hookLabel->setBuddy(hook_);
  auto* portsLabel = new QLabel(QStringLiteral("&Гнёзда для заданий, где они не указаны:"), this);
  portsLabel->setBuddy(ports_);
  auto* refresh = new QPushButton(QStringLiteral("Обновить &список"), this);
  refresh->setObjectName(QStringLiteral("refreshPorts"));
  // The current ticks, in whichever form the checkbox now gives, are passed back in, so a refresh
  // keeps what the operator ticked before it.
  connect(refresh, &QPushButton::clicked, this, [this] { ListPorts(Settings().slots); });
  auto* portsRow = new QHBoxLayout;
  portsRow->addWidget(portsLabel, 1);
  portsRow->addWidget(refresh);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(auditLabel);
  layout->addLayout(auditRow);
  layout->addWidget(hookLabel);
  layout->addWidget(hook_);
  layout->addLayout(portsRow);
  layout->addWidget(ports_, 1);
  layout->addWidget(byLocation_);
  layout->addWidget(buttons);
  resize(640, 480);
}

StationSettings StationSettingsDialog::Settings() const {
  StationSettings settings;
  settings.auditFile = auditFile_->text().trimmed();
  settings.hook = hook_->text().trimmed();
  for (int row = 0; row < ports_->count(); ++row) {
    const QListWidgetItem* item = ports_->item(row);
    if (item->checkState() != Qt::Checked) continue;
    const QString location = item->data(kLocationRole).toString();
    // The location form is used only when the box is ticked and the port reported a location. With
    // the box ticked, COM3 plugged in at 1-4 is stored as ByLocationPrefix() followed by "1-4";
    // otherwise it is stored as "COM3".
    settings.slots << (byLocation_->isChecked() && !location.isEmpty()
                           ? ByLocationPrefix() + location
                           : item->data(kNameRole).toString());
  }
  return settings;
}

void StationSettingsDialog::ListPorts(const QStringList& ticked) {
  // Refreshing starts from an empty list; ticks survive only through the list passed in.
  ports_->clear();
  // The ports present, ticked when a remembered slot names them; then the remembered slots
  // that name none of them, still ticked, so that an adapter out for the moment is not lost.
  QStringList unmatched = ticked;
  for (const PortIdentity& port : listPorts_()) {
    auto* item = new QListWidgetItem(PortText(port), ports_);
    item->setData(kNameRole, FromUtf8(port.name));
    item->setData(kLocationRole, FromUtf8(port.location));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Only the first remembered slot naming this port is consumed, so a duplicate stays in
    // unmatched and is listed again as absent.
    const auto named = std::find_if(unmatched.begin(), unmatched.end(),
                                    [&port](const QString& slot) { return Names(slot, port); });
    item->setCheckState(named != unmatched.end() ? Qt::Checked : Qt::Unchecked);
    if (named != unmatched.end()) unmatched.erase(named);
  }
  for (const QString& slot : unmatched) {
    // These items get no location data, and their name role holds the slot text exactly as it was
    // remembered.
    auto* item = new QListWidgetItem(slot + QStringLiteral(" — нет сейчас"), ports_);
    item->setData(kNameRole, slot);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

void StationSettingsDialog::ChooseAuditFile() {
  // Records are appended: an existing file is the one to go on with, not one to replace.
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Журнал записей"), auditFile_->text(),
                                   QStringLiteral("Журналы (*.jsonl);;Все файлы (*)"), nullptr,
                                   QFileDialog::DontConfirmOverwrite);
  // An empty path means the dialog was cancelled, so the current text is kept.
  if (!path.isEmpty()) auditFile_->setText(QDir::toNativeSeparators(path));
}

}  // namespace quorvex
