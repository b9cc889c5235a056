#include "StationController.h"

#include <QMetaObject>
#include <string_view>
#include <utility>

#include "Utf8Text.h"

namespace quorvex {
namespace {

constexpr int kExitStopped = 3;

// The log's line for a unit that has ended.
QString UnitLine(const station::UnitRecord& record) {
  QString line = QStringLiteral("прибор %1: ").arg(record.unit);
  if (record.exit == 0) {
    line += QStringLiteral("ГОТОВО");
  } else if (record.exit == kExitStopped) {
    line += QStringLiteral("ОСТАНОВЛЕН: ") + FromUtf8(record.cause);
  } else {
    line += QStringLiteral("БРАК: ") + FromUtf8(record.cause);
  }
  return line + QStringLiteral(", %1 с").arg(record.seconds, 0, 'f', 1);
}

}  // namespace

// Called from the slots' threads: everything is copied and posted to the controller's thread,
// and nothing of the controller is touched here.
class StationController::Relay final : public station::Report {
 public:
  explicit Relay(StationController* controller) : controller_(controller) {}

  void SlotChanged(const station::SlotStatus& status) override {
    Post([status](StationController& c) { Q_EMIT c.SlotChanged(status); });
  }
  void SlotLog(int slot, std::string_view line) override {
    Post([slot, text = FromUtf8(line)](StationController& c) { Q_EMIT c.SlotLog(slot, text); });
  }
  void SlotMessage(int slot, std::string_view caption, std::string_view text) override {
    Post([slot, text = FromUtf8(caption) + QStringLiteral(": ") +
                       FromUtf8(text)](StationController& c) { Q_EMIT c.SlotLog(slot, text); });
  }
  void SlotProgress(int slot, int percent, std::size_t, std::size_t, bool) override {
    Post([slot, percent](StationController& c) { Q_EMIT c.SlotProgress(slot, percent); });
  }
  void SlotNote(int slot, std::string_view text) override {
    Post([slot, text = FromUtf8(text)](StationController& c) { Q_EMIT c.SlotNote(slot, text); });
  }
  void UnitEnded(const station::UnitRecord& record, const json&) override {
    Post([slot = record.slot, exit = record.exit, line = UnitLine(record)](StationController& c) {
      Q_EMIT c.UnitEnded(slot, exit, line);
    });
  }
  void NumberRefused(int slot, std::string_view number, std::string_view why) override {
    Post([slot, number = FromUtf8(number), why = FromUtf8(why)](StationController& c) {
      Q_EMIT c.NumberRefused(slot, number, why);
    });
  }

 private:
  template <typename F>
  void Post(F action) {
    // Dropped by Qt if the controller is gone by then.
    QMetaObject::invokeMethod(
        controller_, [c = controller_, action = std::move(action)] { action(*c); },
        Qt::QueuedConnection);
  }

  StationController* controller_;
};

StationController::StationController(QObject* parent)
    : QObject(parent), relay_(std::make_unique<Relay>(this)) {}

StationController::~StationController() {
  if (!waiter_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    if (station_) station_->Stop();
  }
  waiter_.join();
}

void StationController::Start(station::Job job, std::vector<station::SlotSpec> slots,
                              station::StationOptions options) {
  if (phase_ != Phase::Idle) return;
  auto station = std::make_unique<station::Station>(std::move(job), std::move(slots), *relay_,
                                                    std::move(options));
  station->Start();
  {
    const std::lock_guard lock(mutex_);
    station_ = std::move(station);
  }
  waiter_ = std::thread([this] { AwaitEnd(); });
  SetPhase(Phase::Running);
}

void StationController::Stop() {
  if (phase_ != Phase::Running) return;
  {
    const std::lock_guard lock(mutex_);
    if (station_) station_->Stop();
  }
  SetPhase(Phase::Stopping);
}

void StationController::GiveNumber(const QString& line) {
  const std::lock_guard lock(mutex_);
  // The station takes a number from any thread, and answers at once.
  if (station_) station_->GiveNumber(line.toStdString());
}

void StationController::AwaitEnd() {
  station::Station* station = nullptr;
  {
    const std::lock_guard lock(mutex_);
    station = station_.get();
  }
  // Stop() may reach the station meanwhile: the station takes a stop from any thread.
  const int code = station->Wait();
  std::unique_ptr<station::Station> ended;
  {
    const std::lock_guard lock(mutex_);
    ended = std::move(station_);
  }
  ended.reset();  // every slot has ended: nothing more is reported
  // Queued behind everything the slots reported; dropped if the controller is gone by then.
  QMetaObject::invokeMethod(
      this, [this, code] { Finish(code); }, Qt::QueuedConnection);
}

void StationController::Finish(int code) {
  waiter_.join();  // it has posted this as its last act
  SetPhase(Phase::Idle);
  Q_EMIT Ended(code);
}

void StationController::SetPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  Q_EMIT PhaseChanged(phase);
}

}  // namespace quorvex
