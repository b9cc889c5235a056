/*
 * Puts the job reader's and the slot check's English messages into Russian. RussianJobError first
 * strips the job path and an optional line number from the front of the message. Both entry points
 * then try an ordered table of whole-message patterns and fill the first matching Russian template
 * from its captures. A capture the table marks as a TOML type name is itself put into Russian. A
 * message that matches no pattern keeps its English: for job errors it follows a Russian lead-in,
 * and slot problems are returned unchanged.
 */
#include "JobErrorText.h"

#include <QDir>
#include <QRegularExpression>
#include <array>
#include <vector>

#include "Utf8Text.h"

namespace quorvex {
namespace {

// The TOML types as the job reader names them.
QString RussianType(const QString& type) {
  // Looked up by exact English text.
  static const std::array<std::pair<const char*, const char*>, 10> kTypes{{
      {"a string", "строка"},
      {"an integer", "целое число"},
      {"a floating-point number", "дробное число"},
      {"a boolean", "true или false"},
      {"a date", "дата"},
      {"a time", "время"},
      {"a date-time", "дата и время"},
      {"an array", "массив"},
      {"a table", "таблица"},
      {"nothing", "ничего"},
  }};
  for (const auto& [english, russian] : kTypes) {
    if (type == QLatin1String(english)) return QString::fromUtf8(russian);
  }
  // A type missing from the table is shown in English.
  return type;
}

// One of the job reader's messages: its English, whole, with the parts that vary captured, and
// the Russian with %1, %2, ... for them in order. `type` is the capture that names a TOML type,
// 0 for none.
struct Saying {
  // A regular expression matched against the whole message, so brackets, parentheses and
  // backslashes in the reader's text must be escaped here.
  const char* english;
  const char* russian;
  // Templates number their captures from %1, so the default 0 never matches a placeholder and no
  // capture is treated as a type.
  int type = 0;
};

// In the job reader's words (station/Job.cpp); a message added there and not here is shown in
// English after its line, never lost.
const std::vector<Saying>& Sayings() {
  // The first match wins, so order matters where patterns overlap. The 'on-result' cannot be run:
  // (.*) entry would also match the two more specific 'on-result' messages, which is why it comes
  // after them.
  static const std::vector<Saying> kSayings = {
      {R"(unknown key '(.*)')", "неизвестный ключ '%1'"},
      {R"(unknown key '(.*)' in sector (\d+))", "неизвестный ключ '%1' в секторе %2"},
      {R"(unknown key '(.*)' in \[station\])", "неизвестный ключ '%1' в разделе [station]"},
      {R"('sector' must be an array of tables \(\[\[sector\]\]\), not (.*))",
       "'sector' должен быть массивом таблиц ([[sector]]), а здесь: %1", 1},
      {R"('sector' is empty: the job programs nothing)",
       "'sector' пуст: задание ничего не программирует"},
      {R"(sector (\d+) must be a table, not (.*))", "сектор %1 должен быть таблицей, а здесь: %2",
       2},
      {R"(sector (\d+): 'number' must be an integer, not (.*))",
       "сектор %1: 'number' должен быть целым числом, а здесь: %2", 2},
      {R"(sector (\d+): 'number' must be 1 to 64, not (-?\d+))",
       "сектор %1: 'number' должен быть от 1 до 64, а не %2"},
      {R"(sector (\d+): 'file' must be a string, not (.*))",
       "сектор %1: 'file' должен быть строкой, а здесь: %2", 2},
      {R"(sector (\d+): 'file' is empty)", "сектор %1: 'file' пуст"},
      {R"(sector (\d+): 'sha256' must be a string of 64 hexadecimal digits, not (.*))",
       "сектор %1: 'sha256' должен быть строкой из 64 шестнадцатеричных цифр, а здесь: %2", 2},
      {R"(sector (\d+): 'sha256' must be 64 hexadecimal digits, not (\d+) characters)",
       "сектор %1: в 'sha256' должно быть 64 шестнадцатеричные цифры, а не %2 знаков"},
      {R"(sector (\d+): 'sha256' must be 64 hexadecimal digits, and character (\d+) is not one)",
       "сектор %1: в 'sha256' должно быть 64 шестнадцатеричные цифры, а знак %2 — не цифра"},
      {R"(sector (\d+): '(number|file)' is missing)", "сектор %1: нет ключа '%2'"},
      {R"(sector (\d+): number (\d+) is already programmed by sector (\d+) \(line (\d+)\))",
       "сектор %1: номер %2 уже программирует сектор %3 (строка %4)"},
      {R"('station' must be a table, not (.*))", "'station' должен быть таблицей, а здесь: %1", 1},
      {R"(station: 'on-result' is empty: leave it out for no program)",
       "station: 'on-result' пуст: уберите его, если команда не нужна"},
      {R"(station: 'overwrite' must be true or false, not (.*))",
       "station: 'overwrite' должен быть true или false, а здесь: %1", 1},
      {R"(station: '(.*)' must be an array of strings, not (.*))",
       "station: '%1' должен быть массивом строк, а здесь: %2", 2},
      {R"(station: '(.*)' must be an array of strings, and entry (\d+) is (.*))",
       "station: '%1' должен быть массивом строк, а элемент %2 — %3", 3},
      {R"(station: '(.*)' entry (\d+) is empty)", "station: '%1': элемент %2 пуст"},
      {R"(station: '(.*)' entry (\d+) holds a NUL character)",
       "station: '%1': в элементе %2 есть знак NUL"},
      {R"(sector (\d+): 'file' holds a NUL character)", "сектор %1: в 'file' есть знак NUL"},
      {R"(station: 'on-result' cannot be run: (.*): not found on PATH)",
       "station: 'on-result' не запустить: %1 не найден в PATH"},
      {R"(station: 'on-result' cannot be run: (.*): not a program this user can run)",
       "station: 'on-result' не запустить: %1 — не программа, которую может запустить этот "
       "пользователь"},
      {R"(station: 'on-result' cannot be run: (.*))", "station: 'on-result' не запустить: %1"},
      {R"(station: 'serial' must be "scan" or "none")",
       "station: 'serial' должен быть \"scan\" или \"none\""},
      {R"(station: 'serial-pattern' must be a regular expression)",
       "station: 'serial-pattern' должен быть регулярным выражением"},
      {R"(station: 'serial-pattern' is longer than 256 characters)",
       "station: 'serial-pattern' длиннее 256 знаков"},
      {R"(station: 'serial-pattern' is no regular expression: (.*))",
       "station: 'serial-pattern' — не регулярное выражение: %1"},
      {R"(station: 'serial-once' must be true or false, not (.*))",
       "station: 'serial-once' должен быть true или false, а здесь: %1", 1},
      {R"(the job file cannot be opened)", "файл задания не открывается"},
      {R"(the job file is larger than 1 MiB: this is not a job)",
       "файл задания больше 1 МиБ: это не задание"},
      {R"(no \[\[sector\]\]: the job programs nothing)",
       "нет ни одного [[sector]]: задание ничего не программирует"},
      {R"(sector (\d+) \(number (\d+)\): the file (.*) cannot be opened)",
       "сектор %1 (номер %2): файл %3 не открывается"},
      {R"(sector (\d+) \(number (\d+)\): the file (.*) is not a firmware file: it must hold )"
       R"(exactly (\d+) bytes, not (\d+))",
       "сектор %1 (номер %2): файл %3 — не файл микропрограммы: в нём должно быть ровно %4 "
       "байт, а не %5"},
      {R"(sector (\d+) \(number (\d+)\): the file (.*) is not a firmware file: it must hold )"
       R"(exactly (\d+) bytes)",
       "сектор %1 (номер %2): файл %3 — не файл микропрограммы: в нём должно быть ровно %4 "
       "байт"},
      {R"(sector (\d+) \(number (\d+)\): the file (.*) has SHA-256 ([0-9a-f]+), not the )"
       R"(pinned ([0-9a-f]+))",
       "сектор %1 (номер %2): у файла %3 SHA-256 %4, а в задании закреплён %5"},
  };
  return kSayings;
}

// In the words of the station's slot check (station/SlotPort.cpp).
const std::vector<Saying>& SlotSayings() {
  // Slot problems have no path or line in front, so they are matched as given.
  static const std::vector<Saying> kSayings = {
      {R"(the station has no slots: name them in the job's \[station\] slots, or with -p)",
       "у станции нет гнёзд: впишите их в задание (slots в разделе [station])"},
      {R"(the slot '(.*)' names no port)", "гнездо '%1' не называет порта"},
      {R"(the slot (.*) is named twice; each slot needs a port of its own)",
       "гнездо %1 названо дважды; каждому гнезду нужен свой порт"},
  };
  return kSayings;
}

// `what` in the Russian of the first of `sayings` it is; empty when it is none.
QString Russian(const std::vector<Saying>& sayings, const QString& what) {
  // Each pattern is built again on every call.
  for (const Saying& saying : sayings) {
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QString::fromUtf8(saying.english)));
    // anchoredPattern makes a message with extra text before or after a known one fail to match.
    // For example, "unknown key 'x' in sector 3" does not match the bare unknown-key pattern,
    // because that pattern must end at the quote.
    const QRegularExpressionMatch match = pattern.match(what);
    if (!match.hasMatch()) continue;
    // %1 to %9 in one pass, so that a part with a % of its own (a file's name) stays whole.
    const QString shape = QString::fromUtf8(saying.russian);
    QString russian;
    for (qsizetype i = 0; i < shape.size(); ++i) {
      // A % that is not followed by a digit is copied as it stands. Only one digit is read, which
      // is enough because no template goes past %5.
      if (shape[i] == QLatin1Char('%') && i + 1 < shape.size() && shape[i + 1].isDigit()) {
        // The pre-increment moves past the digit, so it is not copied as text as well.
        const int group = shape[++i].digitValue();
        const QString part = match.captured(group);
        // Example: "sector 3: 'file' must be a string, not an integer" has type 2, so %2 becomes
        // "целое число" and %1 stays "3".
        russian += group == saying.type ? RussianType(part) : part;
      } else {
        russian += shape[i];
      }
    }
    return russian;
  }
  // An empty result tells the callers that no pattern matched.
  return {};
}

}  // namespace

QString RussianJobError(const std::string& jobPath, const std::string& error) {
  QString what = FromUtf8(error);
  // 0 means the message names no line.
  int line = 0;
  // "PATH:LINE: what" or "PATH: what", PATH as it was given to the reader.
  if (what.startsWith(FromUtf8(jobPath))) {
    // When the error does not begin with the path, nothing is stripped and the whole text is
    // matched as it is.
    what.remove(0, static_cast<int>(FromUtf8(jobPath).size()));
    // The lookahead takes a number only when ": " follows it, and leaves that ": " for the removal
    // below.
    static const QRegularExpression kLine(QStringLiteral("^:(\\d+)(?=: )"));
    const QRegularExpressionMatch match = kLine.match(what);
    if (match.hasMatch()) {
      line = match.captured(1).toInt();
      what.remove(0, match.capturedLength());
    }
    if (what.startsWith(QStringLiteral(": "))) what.remove(0, 2);
  }
  // The file is shown in the platform's separators on a line of its own, with the message below
  // it.
  QString said = QDir::toNativeSeparators(FromUtf8(jobPath)) + QStringLiteral("\n");
  // The line is added only when one was found.
  if (line > 0) said += QStringLiteral("строка %1: ").arg(line);
  const QString russian = Russian(Sayings(), what);
  // The TOML reader's own words, or a message newer than this window.
  return said + (russian.isEmpty() ? QStringLiteral("файл задания не разобран: ") + what : russian);
}

// Unlike job errors, an unknown slot problem gets no Russian lead-in and comes back in its English
// words alone.
QString RussianSlotsProblem(const std::string& problem) {
  const QString russian = Russian(SlotSayings(), FromUtf8(problem));
  return russian.isEmpty() ? FromUtf8(problem) : russian;
}

}  // namespace quorvex
