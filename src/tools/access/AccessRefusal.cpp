/*
 * Assembles the refusal for an unreadable Access file and the place phrase that goes into it, each
 * from translated pieces.
 */
#include "AccessRefusal.h"

#include <QCoreApplication>

namespace albarium::tools {

QString damagedAccessFile(const QString& path, const QString& place, const QString& detail)
{
    QString text =
        QCoreApplication::translate(
            "AccessRefusal", "Файл «%1» повреждён или не является каталогом Microsoft Access")
            .arg(path);
    // An empty place or detail is left out entirely, along with its separator.
    if (!place.isEmpty())
        text += QStringLiteral(": ") + place;
    text += QLatin1Char('.');
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    // The advice starts with its own space, so it follows the final full stop.
    text += QCoreApplication::translate(
        "AccessRefusal", " Восстановите файл в Access («Сжать и восстановить базу данных») и "
                         "повторите перенос.");
    return text;
}

QString accessPlace(const QString& table, qint64 row)
{
    QString place = QCoreApplication::translate("AccessRefusal", "таблица %1").arg(table);
    // A row of 0 or below names the table alone.
    if (row > 0)
        place += QCoreApplication::translate("AccessRefusal", ", строка %1").arg(row);
    return place;
}

} // namespace albarium::tools
