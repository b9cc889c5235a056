#include "ScannedKeys.h"

#include <QHash>

namespace quorvex {
namespace {

// The Russian layout's characters and the Latin layout's on the same keys, unshifted then
// shifted, in the keyboard's rows.
const char16_t kRussian[] =
    u"йцукенгшщзхъфывапролджэячсмитьбюё"
    u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ№";
const char kLatin[] =
    "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
    "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~#";
static_assert(sizeof(kRussian) / sizeof(kRussian[0]) == sizeof(kLatin));

// What the Russian layout puts on keys whose Latin characters differ, and those characters.
const char16_t kSharedRussian[] = u".,;:\"?";
const char kSharedLatin[] = "/?$^@&";

QHash<QChar, QChar> Table(const char16_t* russian, const char* latin) {
  QHash<QChar, QChar> table;
  for (int i = 0; russian[i] != 0; ++i)
    table.insert(QChar(russian[i]), QChar::fromLatin1(latin[i]));
  return table;
}

const QHash<QChar, QChar>& Letters() {
  static const QHash<QChar, QChar> table = Table(kRussian, kLatin);
  return table;
}

const QHash<QChar, QChar>& Shared() {
  static const QHash<QChar, QChar> table = Table(kSharedRussian, kSharedLatin);
  return table;
}

bool Dropped(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\n');
}

}  // namespace

QString KeysPressed(const QString& typed) {
  bool russian = false;
  for (const QChar c : typed) {
    if (c.script() == QChar::Script_Cyrillic) russian = true;
  }
  QString keys;
  keys.reserve(typed.size());
  for (const QChar c : typed) {
    if (Dropped(c)) continue;
    if (const auto letter = Letters().constFind(c); letter != Letters().constEnd()) {
      keys += *letter;
    } else if (const auto shared = Shared().constFind(c);
               russian && shared != Shared().constEnd()) {
      keys += *shared;
    } else {
      keys += c;
    }
  }
  return keys;
}

}  // namespace quorvex
