#include "StationWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <utility>

#include "AppendFile.h"
#include "AuditLog.h"
#include "DesignFont.h"
#include "JobErrorText.h"
#include "Operator.h"
#include "OperatorDialogs.h"
#include "PortList.h"
#include "RussianStationWords.h"
#include "ScanInput.h"
#include "ShiftPage.h"
#include "StationAbout.h"
#include "StationLog.h"
#include "TComPort.h"
#include "TileGrid.h"
#include "Utf8Text.h"

namespace quorvex {
namespace {

using Phase = StationController::Phase;

// How many hex digits of a file's SHA-256 the job's table shows: enough to tell files apart.
constexpr int kShownHashDigits = 12;
// The log's share of the height below the commands, against the tiles' three.
constexpr int kLogShare = 200;
// The job's sectors are shown in a table this many rows high at most; more scroll.
constexpr int kShownSectors = 3;
// A screen smaller than this takes the window maximised.
constexpr QSize kRoomy(1280, 860);
constexpr QSize kOwnSize(1200, 800);

QFont Sized(int points, bool bold) {
  QFont font = DesignFont();
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

QString Caption() { return QStringLiteral("Quorvex — станция"); }

// The flags of a question with its icon, as the platform's message box takes them.
constexpr unsigned kQuestion = kMbYesNo | 0x20;

std::vector<PortIdentity> KnownPorts() {
  TComPort probe({});
  return ListPorts(probe, PortSet::Known);
}

// A large button that runs `action` and is enabled with it.
QToolButton* CommandButton(QAction* action, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFont(Sized(16, true));
  button->setMinimumSize(160, 48);
  // Never the keyboard's: a scanner's Enter or a space must not press it.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

StationWindow::StationWindow(Setup setup)
    : setup_(std::move(setup)), controller_(new StationController(this)) {
  if (!setup_.registry) setup_.registry = MakeRegistryAccessor();
  // The station's settings belong to the PC, as the operator window's do (each user's own
  // where the machine's key cannot be written).
  setup_.registry->SetRootKey(RootKey::LocalMachine);
  if (!setup_.listPorts) setup_.listPorts = KnownPorts;
  settings_ = LoadStationSettings(*setup_.registry);
  // The shift goes on where the window last left it; a PC's first window starts one.
  std::optional<ShiftCounts> kept = LoadShiftCounts(*setup_.registry);
  shift_ = kept ? std::move(*kept) : FreshShiftCounts();
  setObjectName(QStringLiteral("StationWindow"));
  setWindowTitle(Caption());
  setFont(DesignFont());
  BuildActions();
  BuildMenu();
  BuildControls();
  Connect();
  // Kept at once: the shift's report starts at this first opening, not at the next window's.
  if (!kept) SaveCounts();
  ShowJob();
  UpdateCommands();
  FitToScreen();
}

void StationWindow::FitToScreen() {
  // A station PC's laptop (1366×768) has no room to spare: the window takes all of it.
  const QSize available = screen()->availableGeometry().size();
  if (available.width() < kRoomy.width() || available.height() < kRoomy.height()) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    resize(kOwnSize);
  }
}

StationWindow::~StationWindow() {
  // A station still running is stopped and waited for before anything it may use goes: the
  // slot source's simulated instruments are members, destroyed before the window's children.
  delete controller_;
}

void StationWindow::BuildActions() {
  openAction_ = new QAction(QStringLiteral("&Открыть задание..."), this);
  openAction_->setObjectName(QStringLiteral("openJob"));
  openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(openAction_, &QAction::triggered, this, [this] { Guarded([this] { ChooseJob(); }); });
  settingsAction_ = new QAction(QStringLiteral("&Настройки станции..."), this);
  settingsAction_->setObjectName(QStringLiteral("settings"));
  connect(settingsAction_, &QAction::triggered, this,
          [this] { Guarded([this] { EditSettings(); }); });
  // The menu's entries and the large buttons are the same two actions, F5 and F6 theirs.
  startAction_ = new QAction(QStringLiteral("&Старт (F5)"), this);
  startAction_->setObjectName(QStringLiteral("startAction"));
  startAction_->setShortcut(QKeySequence(Qt::Key_F5));
  connect(startAction_, &QAction::triggered, this, [this] { StartStation(); });
  aboutAction_ = new QAction(QStringLiteral("&О программе"), this);
  aboutAction_->setObjectName(QStringLiteral("aboutAction"));
  connect(aboutAction_, &QAction::triggered, this, &StationWindow::ShowAbout);
  stopAction_ = new QAction(QStringLiteral("С&топ (F6)"), this);
  stopAction_->setObjectName(QStringLiteral("stopAction"));
  stopAction_->setShortcut(QKeySequence(Qt::Key_F6));
  connect(stopAction_, &QAction::triggered, this, [this] { Guarded([this] { AskAndStop(); }); });
  // The log folded away leaves its height to the tiles.
  logAction_ = new QAction(QStringLiteral("&Журнал"), this);
  logAction_->setObjectName(QStringLiteral("logAction"));
  logAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
  logAction_->setCheckable(true);
  logAction_->setChecked(true);
  // A shift change: the counts start from zero while the station runs on.
  resetAction_ = new QAction(QStringLiteral("Сбросить с&чётчики"), this);
  resetAction_->setObjectName(QStringLiteral("resetCounts"));
  connect(resetAction_, &QAction::triggered, this, &StationWindow::ResetCounts);
}

void StationWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  file->addAction(openAction_);
  file->addAction(settingsAction_);
  reportAction_ =
      file->addAction(QStringLiteral("Отчёт с&мены"), this, &StationWindow::ShowShiftReport);
  reportAction_->setObjectName(QStringLiteral("shiftReport"));
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Выход"), this, &QWidget::close);
  quit->setObjectName(QStringLiteral("quit"));
  QMenu* station = menuBar()->addMenu(QStringLiteral("&Станция"));
  station->addAction(startAction_);
  station->addAction(stopAction_);
  station->addSeparator();
  station->addAction(resetAction_);
  QMenu* view = menuBar()->addMenu(QStringLiteral("В&ид"));
  view->addAction(logAction_);
  QMenu* help = menuBar()->addMenu(QStringLiteral("Сп&равка"));
  help->addAction(aboutAction_);
}

void StationWindow::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  jobPath_ = new QLabel(central);
  jobPath_->setObjectName(QStringLiteral("jobPath"));
  jobPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A job of many slots names them all: on more lines, never a window wider than the screen.
  jobPath_->setWordWrap(true);
  layout->addWidget(jobPath_);

  sectors_ = new QTableWidget(0, 3, central);
  sectors_->setObjectName(QStringLiteral("sectors"));
  sectors_->setHorizontalHeaderLabels(
      {QStringLiteral("Сектор"), QStringLiteral("Файл"), QStringLiteral("SHA-256")});
  sectors_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sectors_->verticalHeader()->hide();
  sectors_->horizontalHeader()->setStretchLastSection(true);
  sectors_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  layout->addWidget(sectors_);

  auto* commands = new QHBoxLayout;
  commands->addWidget(CommandButton(startAction_, "start", central));
  commands->addWidget(CommandButton(stopAction_, "stop", central));
  commands->addSpacing(24);
  passed_ = new QLabel(central);
  passed_->setObjectName(QStringLiteral("passed"));
  failed_ = new QLabel(central);
  failed_->setObjectName(QStringLiteral("failed"));
  stopped_ = new QLabel(central);
  stopped_->setObjectName(QStringLiteral("stopped"));
  total_ = new QLabel(central);
  total_->setObjectName(QStringLiteral("total"));
  for (QLabel* count : {passed_, failed_, stopped_, total_}) {
    count->setFont(Sized(20, true));
    commands->addWidget(count);
    commands->addSpacing(16);
  }
  since_ = new QLabel(central);
  since_->setObjectName(QStringLiteral("since"));
  since_->setFont(Sized(12, false));
  commands->addWidget(since_);
  commands->addStretch();
  auto* logButton = new QToolButton(central);
  logButton->setObjectName(QStringLiteral("logButton"));
  logButton->setDefaultAction(logAction_);
  commands->addWidget(logButton);
  layout->addLayout(commands);

  // The scanner's input, the only one of the window that takes the keyboard's focus: a scan
  // lands here whatever the operator clicked last, and no button can be pressed by its keys.
  scanRow_ = new QWidget(central);
  auto* scanLayout = new QHBoxLayout(scanRow_);
  scanLayout->setContentsMargins(0, 0, 0, 0);
  auto* scanLabel = new QLabel(QStringLiteral("Номер прибора:"), scanRow_);
  scanLabel->setFont(Sized(14, true));
  scan_ = new ScanInput(scanRow_);
  scan_->setFont(Sized(16, false));
  scan_->setMinimumWidth(320);
  scanLabel->setBuddy(scan_);
  scanSaid_ = new QLabel(scanRow_);
  scanSaid_->setObjectName(QStringLiteral("scanSaid"));
  scanSaid_->setFont(Sized(14, true));
  scanSaid_->setWordWrap(true);
  scanLayout->addWidget(scanLabel);
  scanLayout->addWidget(scan_);
  scanLayout->addWidget(scanSaid_, 1);
  layout->addWidget(scanRow_);
  connect(scan_, &ScanInput::Scanned, this, &StationWindow::OnScanned);
  for (QWidget* other : std::initializer_list<QWidget*>{logButton, sectors_}) {
    other->setFocusPolicy(Qt::NoFocus);
  }

  tiles_ = new TileGrid(central);
  log_ = new StationLog(central);
  auto* split = new QSplitter(Qt::Vertical, central);
  split->addWidget(tiles_);
  split->addWidget(log_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  // The tiles are made at the start: left to itself, the splitter would share the height out
  // while their area is empty, and the log would keep most of it.
  split->setSizes({3 * kLogShare, kLogShare});
  connect(logAction_, &QAction::toggled, log_, &QWidget::setVisible);
  log_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(split, 1);
  setCentralWidget(central);
  ShowCounts();
}

void StationWindow::Connect() {
  connect(controller_, &StationController::SlotChanged, this, &StationWindow::OnSlotChanged);
  connect(controller_, &StationController::SlotProgress, this, &StationWindow::OnProgress);
  connect(controller_, &StationController::SlotLog, log_, &StationLog::Append);
  connect(controller_, &StationController::SlotNote, this, &StationWindow::OnNote);
  connect(controller_, &StationController::UnitEnded, this, &StationWindow::OnUnitEnded);
  connect(controller_, &StationController::NumberRefused, this, &StationWindow::OnNumberRefused);
  connect(controller_, &StationController::PhaseChanged, this, &StationWindow::OnPhaseChanged);
  connect(controller_, &StationController::Ended, this, &StationWindow::OnEnded);
}

SlotsOrigin StationWindow::Origin() const {
  return setup_.slotsFromSettings ? SlotsOrigin::Settings : SlotsOrigin::Source;
}

void StationWindow::Tell(const QString& text) {
  setup_.dialogs->MessageBox(text, Caption(), kMbIconError);
}

template <typename Body>
bool StationWindow::Guarded(Body body) {
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    // As the operator's window shows an error that escaped a command (ShowException).
    QString text = QString::fromUtf8(error.what());
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
    setup_.dialogs->MessageBox(text, QString::fromLatin1(kApplicationTitle), kMbOk | kMbIconError);
    return false;
  }
}

void StationWindow::ShowAbout() {
  auto* about = new StationAbout(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->open();
}

void StationWindow::ShowJob() {
  jobPath_->setText(
      RunDescription(job_ ? &*job_ : nullptr, settings_, Origin(), setup_.options.simulated));
  sectors_->setRowCount(0);
  sectors_->setVisible(job_.has_value());
  scanRow_->setVisible(job_ && job_->serial.scan);
  if (!job_) return;
  sectors_->setRowCount(static_cast<int>(job_->sectors.size()));
  int row = 0;
  for (const station::JobSector& sector : job_->sectors) {
    const QString cells[] = {QString::number(sector.number),
                             QFileInfo(FromUtf8(sector.file)).fileName(),
                             FromUtf8(sector.sha256).left(kShownHashDigits)};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      if (column == 1) item->setToolTip(QDir::toNativeSeparators(FromUtf8(sector.file)));
      sectors_->setItem(row, column, item);
    }
    ++row;
  }
  sectors_->resizeColumnsToContents();
  // As high as its rows, up to a few: the rest of the height is the tiles'.
  const int shown = std::min(sectors_->rowCount(), kShownSectors);
  int height = sectors_->horizontalHeader()->sizeHint().height() + 2 * sectors_->frameWidth();
  for (int i = 0; i < shown; ++i) height += sectors_->rowHeight(i);
  sectors_->setFixedHeight(height);
}

bool StationWindow::OpenJob(const QString& path) {
  if (Running()) return false;
  station::Job job;
  std::string error;
  if (!station::LoadJob(path.toStdString(), &job, &error)) {
    Tell(QStringLiteral("Задание не открыто: ") + RussianJobError(path.toStdString(), error));
    return false;
  }
  job_ = std::move(job);
  memory_ = std::make_shared<station::SlotMemory>();
  // Nothing of the last run is this job's.
  tiles_->Rebuild({});
  log_->SetSlotNames({});
  ShowJob();
  log_->Append(0, QStringLiteral("Открыто задание ") + QDir::toNativeSeparators(path));
  UpdateCommands();
  return true;
}

void StationWindow::ChooseJob() {
  if (Running()) return;
  const QString folder = job_ ? QFileInfo(FromUtf8(job_->path)).absolutePath() : QString();
  const QString path =
      setup_.dialogs->ChooseFile(this, folder, QStringLiteral("Задания (*.toml);;Все файлы (*)"));
  if (!path.isEmpty()) OpenJob(path);
}

bool StationWindow::EditSettings() {
  if (Running()) return false;
  StationSettings edited = settings_;
  if (setup_.editSettings) {
    if (!setup_.editSettings(&edited)) return false;
  } else {
    StationSettingsDialog dialog(settings_, setup_.listPorts, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    edited = dialog.Settings();
  }
  settings_ = std::move(edited);
  std::string error;
  if (!SaveStationSettings(*setup_.registry, settings_, &error)) {
    Tell(QStringLiteral("Настройки станции действуют, пока окно открыто, но не сохранены:\n") +
         FromUtf8(error));
  }
  ShowJob();
  return true;
}

void StationWindow::ShowShiftReport() {
  if (pageBeingWritten_) return;
  const std::string audit = AuditPath();
  if (audit.empty()) {
    setup_.dialogs->MessageBox(
        QStringLiteral("Журнал не задан: отчёт смены строится по нему (Файл → Настройки станции)."),
        Caption(), kMbIconError);
    return;
  }
  report::Selection selection;
  selection.host = HostName();
  selection.since =
      std::chrono::duration_cast<std::chrono::microseconds>(shift_.since.time_since_epoch())
          .count();
  const QString page = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                           .filePath(QStringLiteral("quorvex-отчёт-смены.html"));
  // A year's audit file takes a moment to read: never on the window's thread.
  auto error = std::make_shared<std::string>();
  QThread* worker = QThread::create([audit, selection, path = page.toStdString(), error] {
    report::WriteShiftPage(audit, selection, path, error.get());
  });
  pageBeingWritten_ = true;
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  connect(worker, &QThread::finished, this, [this, page, error] {
    pageBeingWritten_ = false;
    if (!error->empty()) {
      setup_.dialogs->MessageBox(
          QStringLiteral("Отчёт смены не записан:\n%1").arg(FromUtf8(*error)), Caption(),
          kMbIconError);
      return;
    }
    if (setup_.openPage) {
      setup_.openPage(page);
    } else {
      QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    }
  });
  worker->start();
}

std::string StationWindow::AuditPath() const {
  if (!setup_.auditPath.empty()) return setup_.auditPath;
  if (setup_.audit) return {};  // a record of its own, with no file behind it to read
  return settings_.auditFile.toStdString();
}

bool StationWindow::OpenAudit(std::shared_ptr<AuditLog>* audit) {
  *audit = setup_.audit;
  if (*audit || settings_.auditFile.isEmpty()) return true;
  std::string error;
  auto file = OpenAppendFile(settings_.auditFile.toStdString(), &error);
  if (!file) {
    Tell(QStringLiteral("Журнал %1 не открывается для записи:\n%2")
             .arg(settings_.auditFile, FromUtf8(error)));
    return false;
  }
  *audit = std::make_shared<AuditLog>(std::move(file));
  return true;
}

bool StationWindow::StartStation() {
  bool started = false;
  if (!Guarded([this, &started] { started = Start(); })) {
    // What the exception left half made is not a run.
    if (!Running()) tiles_->Rebuild({});
    UpdateCommands();
    return false;
  }
  return started;
}

bool StationWindow::Start() {
  if (Running()) return false;
  if (!job_) {
    Tell(QStringLiteral("Сначала откройте задание (Файл → Открыть задание)."));
    return false;
  }
  // The slots are chosen once, then remembered for every job that names none.
  if (NeedsChosenSlots(*job_, settings_, Origin())) EditSettings();
  std::optional<station::Job> job = JobToRun(*job_, settings_, Origin());
  if (!job) {
    Tell(NoSlotsText());
    return false;
  }
  std::vector<station::SlotSpec> slots;
  std::string error;
  if (!setup_.slots(*job, &slots, &error)) {
    Tell(FromUtf8(error));
    return false;
  }
  if (const std::string problem = station::SlotSpecProblem(slots); !problem.empty()) {
    Tell(QStringLiteral("Гнёзда станции не годятся:\n") + RussianSlotsProblem(problem));
    return false;
  }
  station::StationOptions options = setup_.options;
  options.words = RussianStationWords();
  options.memory = memory_;
  // A number passed once is looked up in the audit file: without one the station could not
  // keep that promise, and does not start.
  options.auditPath = AuditPath();
  if (job->serial.scan && job->serial.once && options.auditPath.empty()) {
    Tell(
        QStringLiteral("Задание не даёт номер дважды (serial-once), а прошедшие номера "
                       "берутся из журнала записей: задайте журнал (Файл → Настройки станции) "
                       "или запустите окно с --log-file; либо укажите serial-once = false в "
                       "[station] задания."));
    return false;
  }
  if (!OpenAudit(&options.audit)) return false;

  std::vector<TileModel> tiles;
  std::vector<QString> names;
  for (const station::SlotSpec& slot : slots) {
    names.push_back(FromUtf8(slot.name));
    TileModel tile;
    tile.slot = static_cast<int>(tiles.size()) + 1;
    tile.port = names.back();
    tile.counts = shift_.OfSlot(tile.slot);
    tiles.push_back(tile);
  }
  tiles_->Rebuild(tiles);
  for (SlotTile* tile : tiles_->Tiles()) {
    connect(tile, &SlotTile::Clicked, this, &StationWindow::OnTileClicked);
  }
  picked_ = 0;
  scanSaid_->clear();
  log_->SetSlotNames(std::move(names));
  log_->Append(0, QStringLiteral("Старт"));
  controller_->Start(std::move(*job), std::move(slots), std::move(options));
  if (job_->serial.scan) scan_->setFocus();
  return true;
}

void StationWindow::AskAndStop() {
  if (controller_->CurrentPhase() != Phase::Running) return;
  QStringList busy;
  for (const SlotTile* tile : tiles_->Tiles()) {
    if (tile->Model().state == TileState::Programming) busy << QString::number(tile->Model().slot);
  }
  // A unit cut short in its transfer must be programmed again: the operator says so first.
  if (!busy.isEmpty() &&
      setup_.dialogs->MessageBox(
          QStringLiteral("Сейчас программируются приборы на гнёздах %1. Остановить станцию? "
                         "Эти приборы будут остановлены на следующем шаге и записаны как "
                         "прерванные; их нужно будет программировать снова.")
              .arg(busy.join(QStringLiteral(", "))),
          Caption(), kQuestion) != kIdYes) {
    return;
  }
  StopStation();
}

void StationWindow::StopStation() {
  if (controller_->CurrentPhase() != Phase::Running) return;
  log_->Append(0, QStringLiteral("Стоп"));
  controller_->Stop();
}

void StationWindow::closeEvent(QCloseEvent* event) {
  if (!Running()) {
    event->accept();
    return;
  }
  // A unit being programmed is stopped and records its stop; the window closes after.
  closeWhenEnded_ = true;
  StopStation();
  event->ignore();
}

void StationWindow::ShowCounts() {
  const station::Counts& counts = shift_.station;
  passed_->setText(QStringLiteral("годных %1").arg(counts.passed));
  failed_->setText(QStringLiteral("брак %1").arg(counts.failed));
  stopped_->setText(QStringLiteral("прервано %1").arg(counts.stopped));
  total_->setText(QStringLiteral("всего %1").arg(counts.Total()));
  const QDateTime since = QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(shift_.since.time_since_epoch()).count());
  since_->setText(QStringLiteral("с ") + since.toString(QStringLiteral("dd.MM HH:mm")));
  since_->setToolTip(QStringLiteral("Счётчики сброшены ") +
                     since.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
  for (SlotTile* tile : tiles_->Tiles()) {
    tile->Show(WithCounts(tile->Model(), shift_.OfSlot(tile->Model().slot)));
  }
}

void StationWindow::SaveCounts() {
  std::string error;
  if (SaveShiftCounts(*setup_.registry, shift_, &error) || countsNotSavedSaid_) return;
  countsNotSavedSaid_ = true;
  log_->Append(0, QStringLiteral("Счётчики не сохраняются в настройках (окно, открытое снова, "
                                 "начнёт их с нуля): ") +
                      FromUtf8(error));
}

void StationWindow::ResetCounts() {
  shift_ = FreshShiftCounts();
  SaveCounts();
  ShowCounts();
  log_->Append(0, QStringLiteral("Счётчики сброшены"));
}

void StationWindow::OnScanned(const QString& number) {
  // What was said of the last scan is over: this one answers for itself.
  scanSaid_->clear();
  for (SlotTile* tile : tiles_->Tiles()) tile->Show(WithoutRefusal(tile->Model()));
  if (controller_->CurrentPhase() != Phase::Running) {
    scanSaid_->setText(QStringLiteral("Номер %1 не принят: станция не запущена").arg(number));
    return;
  }
  const int slot = picked_;
  Pick(0);
  controller_->GiveNumber(slot != 0 ? QStringLiteral("%1:%2").arg(slot).arg(number) : number);
}

void StationWindow::OnTileClicked(int slot) {
  const SlotTile* tile = tiles_->Tile(slot);
  if (tile == nullptr || tile->Model().state != TileState::Number) return;
  Pick(slot);
  scan_->setFocus();
}

void StationWindow::Pick(int slot) {
  picked_ = slot;
  for (SlotTile* tile : tiles_->Tiles()) tile->Show(WithPicked(tile->Model(), slot));
}

void StationWindow::OnNumberRefused(int slot, const QString& number, const QString& why) {
  log_->Append(slot, QStringLiteral("номер %1 не принят: %2").arg(number, why));
  if (SlotTile* tile = tiles_->Tile(slot)) {
    tile->Show(WithRefusal(tile->Model(), number, why));
  } else {
    scanSaid_->setText(QStringLiteral("Номер %1 не принят: %2").arg(number, why));
  }
}

void StationWindow::UpdateCommands() {
  const Phase phase = controller_->CurrentPhase();
  openAction_->setEnabled(phase == Phase::Idle);
  settingsAction_->setEnabled(phase == Phase::Idle);
  startAction_->setEnabled(phase == Phase::Idle && job_.has_value());
  stopAction_->setEnabled(phase == Phase::Running);
}

void StationWindow::OnSlotChanged(const station::SlotStatus& status) {
  SlotTile* tile = tiles_->Tile(status.slot);
  if (tile == nullptr) return;
  tile->Show(Applied(tile->Model(), status));
  // The unit clicked for the next number has gone, or got one: the engine's order again.
  if (picked_ == status.slot && tile->Model().state != TileState::Number) Pick(0);
}

void StationWindow::OnProgress(int slot, int percent) {
  if (SlotTile* tile = tiles_->Tile(slot)) tile->Show(WithProgress(tile->Model(), percent));
}

void StationWindow::OnNote(int slot, const QString& text) {
  log_->Append(slot, text);
  if (!IsHookComplaint(text.toStdString())) return;
  if (SlotTile* tile = tiles_->Tile(slot)) tile->Show(WithHookTrouble(tile->Model(), text));
}

void StationWindow::OnUnitEnded(int slot, int exit, const QString& line) {
  log_->Append(slot, line);
  shift_.Add(slot, exit);
  SaveCounts();
  ShowCounts();
}

void StationWindow::OnPhaseChanged(Phase phase) {
  if (phase == Phase::Stopping) {
    // Until every slot has ended; a hook may hold its slot for its 10 s.
    for (SlotTile* tile : tiles_->Tiles()) tile->Show(StopAsked(tile->Model()));
  }
  UpdateCommands();
}

void StationWindow::OnEnded(int code) {
  for (SlotTile* tile : tiles_->Tiles()) tile->Show(StationEnded(tile->Model()));
  log_->Append(0, QStringLiteral("Станция остановлена, код %1").arg(code));
  UpdateCommands();
  if (closeWhenEnded_) close();
}

}  // namespace quorvex
