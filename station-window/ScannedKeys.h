#pragma once

#include <QString>

namespace quorvex {

// A scanner types a label's number as key presses: while a Russian layout is active, the keys of
// "A123" arrive as "Ф123". The number is what the keys were, so each character typed with the
// Russian ЙЦУКЕН layout is read as the character of the same key on the Latin QWERTY layout,
// both cases. The punctuation both layouts share ('.', ',', ';', ':', '"', '?') sits on other
// keys in each: it is read as a Russian key only when the line holds a Cyrillic letter, since
// the layout is otherwise unknown. Spaces, tabs and a CR are dropped; the rest is kept.
[[nodiscard]] QString KeysPressed(const QString& typed);

}  // namespace quorvex
