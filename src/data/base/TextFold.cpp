#include "TextFold.h"

namespace albarium {

QString foldedForMatching(QStringView text)
{
    QString folded = text.toString().normalized(QString::NormalizationForm_C).toCaseFolded();
    // Case folding has made every 'Ё' an 'ё'; decomposed forms were composed above.
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

} // namespace albarium
