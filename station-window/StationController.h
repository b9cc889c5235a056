#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Job.h"
#include "Report.h"
#include "Station.h"

namespace quorvex {

// The engine's life for the station window, without a widget: it starts the station, asks it to
// stop and announces its end, and hands on what the slots report. The slots report from their
// own threads; everything they say arrives here as a queued call and leaves as a signal on the
// thread this object lives on, so whoever listens touches widgets safely.
//
// The station is waited for, and let go, on a thread of the controller's own: a stop takes as
// long as the slowest slot needs to end (a hook may hold its slot for its 10 s), and the
// window's thread never waits for it. Ended() is posted once every slot has ended.
class StationController final : public QObject {
  Q_OBJECT

 public:
  enum class Phase { Idle, Running, Stopping };

  explicit StationController(QObject* parent = nullptr);
  // A station still running is stopped and waited for here, on the caller's thread: the
  // window closes only once the station has ended, so this is the last resort.
  ~StationController() override;
  StationController(const StationController&) = delete;
  StationController& operator=(const StationController&) = delete;

  // Starts a station on `slots`. What the engine throws while starting reaches the caller, and
  // the controller stays idle.
  void Start(station::Job job, std::vector<station::SlotSpec> slots,
             station::StationOptions options);
  // Asks the station to stop: units being programmed stop at their next step. Returns at once;
  // Ended() follows once every slot has ended.
  void Stop();
  [[nodiscard]] Phase CurrentPhase() const { return phase_; }
  // A line scanned: the number goes to the unit that has waited longest, or to slot N with
  // "N:NUMBER". A refusal comes back as NumberRefused. Nothing while no station runs.
  void GiveNumber(const QString& line);

 Q_SIGNALS:
  void SlotChanged(const quorvex::station::SlotStatus& status);
  void SlotProgress(int slot, int percent);
  // A line for the log: the device code's words, its messages, the station's own remarks.
  void SlotLog(int slot, const QString& text);
  // The station's own remark about a slot (a port held, a failing hook, a record not written).
  void SlotNote(int slot, const QString& text);
  // A unit's record was written: its exit code, and the log's line for it.
  void UnitEnded(int slot, int exit, const QString& line);
  // A number scanned was refused, and why: for the slot it was meant for, or 0 when no unit
  // waited for one.
  void NumberRefused(int slot, const QString& number, const QString& why);
  void PhaseChanged(quorvex::StationController::Phase phase);
  // Every slot has ended; the station's exit code. Comes after everything the slots reported.
  void Ended(int code);

 private:
  class Relay;

  // The waiter's thread: until the station has ended, then lets it go.
  void AwaitEnd();
  // Back on the controller's thread once the station is gone.
  void Finish(int code);
  void SetPhase(Phase phase);

  std::unique_ptr<Relay> relay_;
  // Between Stop() on the controller's thread and the waiter, which lets the station go.
  std::mutex mutex_;
  std::unique_ptr<station::Station> station_;
  std::thread waiter_;
  Phase phase_ = Phase::Idle;
};

}  // namespace quorvex
