#include "TextFold.h"

#include <algorithm>

namespace albarium {

QString foldedForMatching(QStringView text)
{
    // Most names are plain ASCII, which is composed already and folds to its lower case: a
    // scan folds every name, so that case skips the general work.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString folded = text.toString();
        for (QChar& c : folded)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + ('a' - 'A'));
        return folded;
    }
    QString folded = text.toString().normalized(QString::NormalizationForm_C).toCaseFolded();
    // Case folding has made every 'Ё' an 'ё'; decomposed forms were composed above.
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

} // namespace albarium
