#pragma once

#include <QMainWindow>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AuditLog.h"
#include "Job.h"
#include "RegistryAccessor.h"
#include "RunPlan.h"
#include "ShiftCounts.h"
#include "Station.h"
#include "StationController.h"
#include "StationSettings.h"

class QAction;
class QLabel;
class QTableWidget;

namespace quorvex {

class OperatorDialogs;
class ScanInput;
class StationLog;
class TileGrid;

// quorvex-station: the window of a production line's station. It opens a job, has the
// controller run the engine on the job's slots, and shows each slot as a tile, the counts and
// the log. What runs is decided by RunPlan, the engine's life is the controller's, a tile is
// SlotTile and their layout TileGrid's: the window wires them together.
class StationWindow final : public QMainWindow {
 public:
  struct Setup {
    OperatorDialogs* dialogs = nullptr;  // every message box and the file dialog; required
    std::shared_ptr<AuditLog> audit;     // the --log-file record; none: no record
    std::string auditPath;               // that record's file, for «Отчёт смены»
    // Opens the shift's page in the PC's browser. None: the system's handler of the file.
    std::function<void(const QString& page)> openPage;
    SlotSource slots = JobSlots;
    station::StationOptions options;  // its audit is the one above, or the settings' file
    // Where the window's settings are kept; none: the user's own store.
    std::unique_ptr<RegistryAccessor> registry;
    // The ports offered in the settings; none: every serial port the system knows.
    StationSettingsDialog::PortLister listPorts;
    // Shows the settings for the operator to change; true when accepted. None: the dialog.
    std::function<bool(StationSettings* settings)> editSettings;
    // A job that names no slots runs on the slots chosen in the settings; false when the slot
    // source makes its own (the simulated instruments).
    bool slotsFromSettings = true;
  };

  explicit StationWindow(Setup setup);
  ~StationWindow() override;
  StationWindow(const StationWindow&) = delete;
  StationWindow& operator=(const StationWindow&) = delete;

  // Reads the job; a job that cannot be read is said in a message box with its line, and the
  // job shown before stays. False then, or while the station runs.
  bool OpenJob(const QString& path);
  // «Файл → Открыть задание»: the file dialog, then OpenJob.
  void ChooseJob();
  // «Файл → Настройки станции»: the settings shown for a change, stored when accepted. Not
  // while the station runs: a change applies from the next «Старт».
  bool EditSettings();
  [[nodiscard]] const StationSettings& Settings() const { return settings_; }
  // «Старт»: a station on the job's slots; false with a message box when it cannot start.
  bool StartStation();
  // «Стоп» (the button, the menu, F6): asks first when a unit is in the middle of its run.
  void AskAndStop();
  // Units being programmed stop at their next step; the station is over once Running() is
  // false. Asks nothing: a close of the window and a signal stop the station this way.
  void StopStation();
  // The station runs or is still stopping.
  [[nodiscard]] bool Running() const {
    return controller_->CurrentPhase() != StationController::Phase::Idle;
  }
  [[nodiscard]] const station::Counts& Counts() const { return shift_.station; }
  [[nodiscard]] const ShiftCounts& Shift() const { return shift_; }
  // «Станция → Сбросить счётчики»: a new shift counts from zero, as of now, the station running
  // on. The counts and the time of their reset are kept in the settings: a window started
  // again goes on with them.
  void ResetCounts();
  // «Файл → Отчёт смены»: the page of this PC's records in the audit file in use since the
  // counts were last reset, written on a thread of its own into the temporary folder, then
  // opened (Setup::openPage). Nothing while a page is still being written; a message box when
  // there is no audit file or it cannot be read.
  void ShowShiftReport();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FitToScreen();
  void BuildActions();
  void BuildMenu();
  void BuildControls();
  void Connect();
  void ShowJob();
  void ShowCounts();
  void SaveCounts();
  // A line the scanner typed: the next number, to the tile clicked or to the unit that has
  // waited longest.
  void OnScanned(const QString& number);
  void OnTileClicked(int slot);
  // The slot clicked for the next number, shown on every tile; 0: none.
  void Pick(int slot);
  void UpdateCommands();
  [[nodiscard]] SlotsOrigin Origin() const;
  // The record of this start: --log-file's, else the settings' file, else none. False with a
  // message box when the settings' file cannot be opened.
  bool OpenAudit(std::shared_ptr<AuditLog>* audit);
  // The audit file in use: --log-file's, else the settings' file; "" when none. Read for the
  // numbers passed before and for «Отчёт смены».
  [[nodiscard]] std::string AuditPath() const;
  void Tell(const QString& text);
  // Runs a command's body; an exception that escapes it is shown as the operator's window
  // shows one. False then.
  template <typename Body>
  bool Guarded(Body body);
  // StartStation's body.
  bool Start();
  void ShowAbout();

  // What the controller reports, on the window's thread.
  void OnSlotChanged(const station::SlotStatus& status);
  void OnProgress(int slot, int percent);
  void OnNote(int slot, const QString& text);
  void OnUnitEnded(int slot, int exit, const QString& line);
  void OnNumberRefused(int slot, const QString& number, const QString& why);
  void OnPhaseChanged(StationController::Phase phase);
  void OnEnded(int code);

  Setup setup_;
  StationSettings settings_;
  std::optional<station::Job> job_;
  // The units left on their slots when the station last stopped, with their verdicts: a Start
  // after a Stop never programs them again. A job opened afresh starts with none.
  std::shared_ptr<station::SlotMemory> memory_ = std::make_shared<station::SlotMemory>();
  StationController* controller_;
  // The units since the counts were last reset, as the engine counts them, and when that was.
  ShiftCounts shift_;
  bool countsNotSavedSaid_ = false;  // the settings could not keep the counts: said once
  int picked_ = 0;                   // the slot clicked for the next number; 0: none
  bool pageBeingWritten_ = false;
  bool closeWhenEnded_ = false;

  QAction* openAction_ = nullptr;
  QAction* settingsAction_ = nullptr;
  QAction* startAction_ = nullptr;
  QAction* stopAction_ = nullptr;
  QAction* logAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QAction* reportAction_ = nullptr;
  QAction* resetAction_ = nullptr;
  QLabel* jobPath_ = nullptr;
  QTableWidget* sectors_ = nullptr;
  QLabel* passed_ = nullptr;
  QLabel* failed_ = nullptr;
  QLabel* stopped_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* since_ = nullptr;
  QWidget* scanRow_ = nullptr;
  ScanInput* scan_ = nullptr;
  QLabel* scanSaid_ = nullptr;  // a number refused while no unit waited for one
  TileGrid* tiles_ = nullptr;
  StationLog* log_ = nullptr;
};

}  // namespace quorvex
