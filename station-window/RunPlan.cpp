/*
 * Works out what a job runs with and describes it. JobSlots turns the job's own slot specs into
 * SlotSpecs. JobToRun first checks NeedsChosenSlots, then fills a copy of the job with the
 * settings' slots and hook where the job names none. RunDescription builds the line shown above
 * the tiles from the same sources, in the same order of precedence.
 */
#include "RunPlan.h"

#include <QDir>
#include <QStringList>

#include "PortSpec.h"
#include "Utf8Text.h"

namespace quorvex {
namespace {

// A program and its arguments as one line, a word with a space in quotes.
QString CommandLine(const std::vector<std::string>& words) {
  QStringList shown;
  for (const std::string& word : words) {
    const QString text = FromUtf8(word);
    // Only a space brings quotes; other whitespace is shown as it is.
    shown << (text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + text + QLatin1Char('"') : text);
  }
  return shown.join(QLatin1Char(' '));
}

}  // namespace

QString NoSlotsText() {
  return QStringLiteral(
      "В задании не указаны гнёзда станции (slots в разделе [station]), и в настройках станции "
      "они не выбраны: впишите их в задание или отметьте порты в «Файл → Настройки станции».");
}

bool JobSlots(const station::Job& job, std::vector<station::SlotSpec>* slots, std::string* error) {
  if (job.slots.empty()) {
    *error = NoSlotsText().toStdString();
    return false;
  }
  // Cleared first, so the output holds this job's slots alone.
  slots->clear();
  // Each slot is paired with its port's name from PortSpecName and with the spec exactly as the
  // job wrote it.
  for (const std::string& spec : job.slots) slots->push_back({PortSpecName(spec), spec});
  return true;
}

bool NeedsChosenSlots(const station::Job& job, const StationSettings& settings,
                      SlotsOrigin origin) {
  // With SlotsOrigin::Source, slots are never needed here, because the source makes its own.
  return job.slots.empty() && origin == SlotsOrigin::Settings && settings.slots.isEmpty();
}

std::optional<station::Job> JobToRun(const station::Job& job, const StationSettings& settings,
                                     SlotsOrigin origin) {
  if (NeedsChosenSlots(job, settings, origin)) return std::nullopt;
  station::Job run = job;
  // With SlotsOrigin::Source the slots stay empty for the source to fill.
  if (run.slots.empty() && origin == SlotsOrigin::Settings) {
    for (const QString& slot : settings.slots) run.slots.push_back(slot.toStdString());
  }
  // A hook the job names wins; the settings' hook is split into words only when the job has none.
  if (run.onResult.empty()) run.onResult = SplitHookCommand(settings.hook);
  return run;
}

QString RunDescription(const station::Job* job, const StationSettings& settings, SlotsOrigin origin,
                       bool simulated) {
  if (job == nullptr) return QStringLiteral("Задание не открыто (Файл → Открыть задание)");
  QStringList slots;
  for (const std::string& slot : job->slots) slots << FromUtf8(slot);
  QString slotsShown = slots.join(QStringLiteral(", "));
  if (slots.isEmpty()) {
    // Checked in order: the simulator's own slots, then no slots chosen, then the slots from the
    // settings.
    slotsShown = origin == SlotsOrigin::Source ? QStringLiteral("имитатор прибора на каждом гнезде")
                 : settings.slots.isEmpty()
                     ? QStringLiteral("не указаны (Файл → Настройки станции)")
                     : settings.slots.join(QStringLiteral(", ")) + QStringLiteral(" (из настроек)");
  }
  QString hook;
  // Same precedence as JobToRun: the job's hook first, then the settings' hook.
  if (!job->onResult.empty()) {
    hook = CommandLine(job->onResult) + QStringLiteral(" (из задания)");
  } else if (!settings.hook.isEmpty()) {
    hook = settings.hook + QStringLiteral(" (из настроек)");
  }
  if (hook.isEmpty()) {
    hook = QStringLiteral("нет");
  } else if (simulated) {
    // The hook is the line's: a lamp, a label printer, the plant's MES never hear of a unit
    // that does not exist.
    hook += QStringLiteral(" — не запускается для имитируемых приборов");
  }
  return QStringLiteral("Задание: %1    Гнёзда: %2\nПо итогу прибора: %3")
      .arg(QDir::toNativeSeparators(FromUtf8(job->path)), slotsShown, hook);
}

}  // namespace quorvex
