#include "RussianStationWords.h"

namespace quorvex {

station::StationWords RussianStationWords() {
  station::StationWords words;
  words.portPermissionDenied =
      "порт не открывается: нет прав (последовательному порту нужна группа dialout)";
  words.portBusy = "порт занят другой программой; гнездо ждёт, пока он освободится";
  words.portNotSerial = "это не последовательный порт";
  words.portLineRefused = "порт не принял настройки линии (62 500 бод, 8N1)";
  words.portCannotOpen = "порт не открывается";
  words.waits = "; гнездо ждёт";
  words.absentMissing = "не найден";
  words.absentPermissionDenied = "нет прав";
  words.absentBusy = "занят другой программой";
  words.absentNotSerial = "не последовательный порт";
  words.absentLineRefused = "не принял настройки линии";
  words.absentCannotOpen = "не открывается";
  words.absentSameAs = "тот же порт, что у гнезда ";
  words.recordNotWritten = "запись о приборе не сохранена: ";
  words.declined = "перезапись не разрешена заданием: ";
  // The hook keeps the job file's own name for it, on-result, so that whoever set the job up
  // finds it there; what follows is Russian.
  words.hookCannotStart = "не запускается: ";
  words.hookEndedAfter = "прервана через ";
  words.hookExit = "код выхода ";
  words.seconds = " с";
  words.milliseconds = " мс";
  words.numberNoneWaits = "ни один прибор не ждёт номера";
  words.numberNotWaitingSlot = "на гнезде ";
  words.numberNotWaitingSlotEnd = " нет прибора, ждущего номер";
  words.numberHeldSlot = "этот номер у прибора на гнезде ";
  words.numberHeldSlotEnd = "";
  words.numberPassedBefore = "прибор с этим номером уже прошёл с этой прошивкой";
  words.numberEmpty = "пустой номер";
  words.numberTooLong = "длиннее 64 знаков";
  words.numberOffPattern = "не подходит под serial-pattern задания";
  words.numberBadCharacters = "в номере допустимы только A-Z, a-z, 0-9, «.», «_», «/» и «-»";
  return words;
}

bool IsHookComplaint(std::string_view note) {
  // Every complaint of the hook, and nothing else the station says, starts with its name.
  static const station::StationWords kWords = RussianStationWords();
  return note.starts_with(kWords.hook);
}

}  // namespace quorvex
