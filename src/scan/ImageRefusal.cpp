/*
 * Builds the translated user messages for an image a scan refuses, each naming the file. The
 * damaged and unreadable messages add a detail after the name; the UDF message takes none.
 */
#include "ImageRefusal.h"

#include <QCoreApplication>

namespace albarium::scan {

QString damagedImage(const QString& image, const QString& detail)
{
    // arg(image, detail) fills %1 and %2 in one pass, so a % in the file name is not read as a
    // placeholder.
    return QCoreApplication::translate(
               "ImageRefusal", "Образ диска «%1» повреждён или не является образом ISO 9660: %2")
        .arg(image, detail);
}

QString udfImage(const QString& image)
{
    return QCoreApplication::translate(
               "ImageRefusal", "Образ диска «%1» хранит файлы в файловой системе UDF, которую "
                               "программа читать не умеет: его часть ISO 9660 — лишь заглушка.")
        .arg(image);
}

QString unreadableImage(const QString& image, const QString& detail)
{
    return QCoreApplication::translate("ImageRefusal", "Образ диска «%1» не удалось открыть: %2")
        .arg(image, detail);
}

} // namespace albarium::scan
