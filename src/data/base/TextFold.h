#pragma once

#include <QString>

namespace albarium {

// A text as the program matches it: letter case folded for every alphabet, 'ё' taken for
// 'е', composed characters in one form. Both engines store and search this form, made by
// this one function, since neither folds Cyrillic or 'ё' alike by itself.
QString foldedForMatching(QStringView text);

} // namespace albarium
