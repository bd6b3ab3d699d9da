/*
 * Turns a database failure into the message the user sees. It picks the most telling text the
 * driver gave, and for a known kind of failure puts a plain sentence naming the catalogue first.
 */
#include "DatabaseErrors.h"

namespace albarium {

QString plainErrorMessage(ErrorKind kind, const QString& where, const QString& engineText)
{
    QString plain;
    switch (kind) {
    case ErrorKind::Other:
        // An unclassified failure has no plain sentence, so the engine's text stands alone.
        return engineText;
    case ErrorKind::Busy:
        plain = QStringLiteral("Каталог «%1» сейчас занят другой программой. Подождите и "
                               "повторите действие.");
        break;
    case ErrorKind::Full:
        plain = QStringLiteral("Для каталога «%1» не хватает места на диске. Освободите место и "
                               "повторите действие.");
        break;
    case ErrorKind::ReadOnly:
        plain = QStringLiteral("Каталог «%1» открыт только для чтения: изменения не сохранены.");
        break;
    case ErrorKind::CannotOpen:
        plain = QStringLiteral("Не удалось открыть каталог «%1».");
        break;
    case ErrorKind::NotAllowed:
        plain = QStringLiteral("Этому пользователю не разрешено изменять каталог «%1». Список, "
                               "поиск и отчёт доступны; изменения не сохранены.");
        break;
    case ErrorKind::ConnectionLost:
        plain = QStringLiteral("Связь с сервером каталога «%1» прервалась. Повторите действие: "
                               "программа подключится снова.");
        break;
    }
    // Every message above has one %1 for the catalogue's name.
    return plain.arg(where) + QLatin1Char('\n') + engineText;
}

QString engineErrorText(const QSqlError& error)
{
    // The database's own text is preferred. The driver's text is used only when the database gave
    // none, and a fixed text when both are empty.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("Unknown database error.") : text.trimmed();
}

} // namespace albarium
