/*
 * Turns an EngineError into the message shown to the user. Each known kind picks a translated
 * sentence under the "EngineError" context, with "%1" for the catalogue. That sentence is then
 * followed by kLineBreak and the engine's own text for support. Two kinds return early without
 * that second line: Other returns the engine's text by itself, and Cancelled returns its sentence
 * alone.
 */
#include "EngineError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>

namespace albarium {

namespace {

// The program's two-line messages separate their lines so.
const QString kLineBreak = QStringLiteral("\n\r");

} // namespace

// Every case but the two early returns fills plain with a sentence. The catalogue is inserted only
// once, after the switch, so each sentence must hold exactly the one placeholder the final arg
// call fills.
QString userMessage(const EngineError& error, const QString& catalogue)
{
    QString plain;
    switch (error.kind) {
    case EngineErrorKind::Other:
        // No sentence is added for an unknown kind. If the engine gave no text either, a fixed
        // English line stands in.
        return error.text.isEmpty() ? QStringLiteral("Unknown database error.") : error.text;
    case EngineErrorKind::Busy:
        plain = QCoreApplication::translate(
            "EngineError", "Каталог «%1» занят другой программой. Закройте её или подождите "
                           "и повторите действие.");
        break;
    case EngineErrorKind::Full:
        plain = QCoreApplication::translate(
            "EngineError", "Не удалось записать в каталог «%1»: диск заполнен. Освободите "
                           "место на диске и повторите действие.");
        break;
    case EngineErrorKind::ReadOnly:
        plain = QCoreApplication::translate(
            "EngineError", "Каталог «%1» нельзя изменить: файл доступен только для чтения "
                           "или был заменён другим файлом. Перезапустите программу.");
        break;
    // arg replaces the lowest-numbered placeholder first. Passing "%1" back in for %1 keeps that
    // slot open while %2 takes the folder, so the final arg still fills in the catalogue. For
    // example, catalogue "/home/u/cat.db" fills %2 with "/home/u". QFileInfo resolves a relative
    // catalogue path against the current directory.
    case EngineErrorKind::ReadOnlyFolder:
        // Restarting would not help: each change writes its journal beside the file.
        plain = QCoreApplication::translate(
                    "EngineError",
                    "Каталог «%1» нельзя изменить: папка «%2» доступна только для чтения, а "
                    "при каждом изменении рядом с каталогом записывается временный файл "
                    "(журнал). Дайте право записи в эту папку или перенесите каталог в папку, "
                    "куда можно писать.")
                    .arg(QStringLiteral("%1"), QFileInfo(catalogue).absolutePath());
        break;
    case EngineErrorKind::CantOpen:
        plain = QCoreApplication::translate(
            "EngineError", "Не удалось открыть файл каталога «%1». Проверьте, что файл и его "
                           "папка существуют и доступны.");
        break;
    case EngineErrorKind::PathTooLong:
        plain = QCoreApplication::translate(
            "EngineError", "Путь к файлу каталога «%1» слишком длинный для ядра базы данных. "
                           "Перенесите каталог в папку с более коротким путём.");
        break;
    // The sentence says nothing more is written into the file, which matches Engine::stopWriting
    // turning writing off for a damaged catalogue.
    case EngineErrorKind::Corrupt:
        plain = QCoreApplication::translate(
            "EngineError", "Файл каталога «%1» повреждён. Программа больше ничего в него "
                           "не записывает. Проверить файл можно командой "
                           "albarium-db check в терминале.");
        break;
    case EngineErrorKind::NotADatabase:
        plain = QCoreApplication::translate("EngineError",
                                            "Файл «%1» не является каталогом или повреждён.");
        break;
    case EngineErrorKind::NotAllowed:
        plain = QCoreApplication::translate(
            "EngineError", "Этому пользователю не разрешено изменять каталог «%1». Список, "
                           "поиск и отчёт доступны; изменения не сохранены.");
        break;
    // ConnectionLost and TimedOut both ask the user to repeat the action. The sentence says the
    // program will connect again and that unsaved edits are still on screen.
    case EngineErrorKind::ConnectionLost:
        plain = QCoreApplication::translate(
            "EngineError", "Связь с сервером каталога «%1» прервалась. Повторите действие: "
                           "программа подключится снова, несохранённые изменения остались "
                           "на экране.");
        break;
    case EngineErrorKind::TimedOut:
        plain = QCoreApplication::translate(
            "EngineError", "Сервер каталога «%1» не ответил вовремя. Проверьте, что сервер "
                           "работает, и повторите действие: программа подключится снова, "
                           "несохранённые изменения остались на экране.");
        break;
    case EngineErrorKind::Unreachable:
        plain = QCoreApplication::translate(
            "EngineError", "Сервер каталога «%1» недоступен: адрес не найден или сеть не "
                           "отвечает. Проверьте адрес сервера и сеть.");
        break;
    case EngineErrorKind::Refused:
        plain = QCoreApplication::translate(
            "EngineError", "Сервер каталога «%1» не принимает подключения: он не запущен "
                           "или ждёт их по другому адресу. Запустите сервер или проверьте "
                           "адрес.");
        break;
    case EngineErrorKind::Tls:
        plain = QCoreApplication::translate(
            "EngineError", "Не удалось установить защищённое соединение с сервером каталога "
                           "«%1». Проверьте настройки шифрования (sslmode) и сертификаты.");
        break;
    case EngineErrorKind::LoginRefused:
        plain = QCoreApplication::translate(
            "EngineError", "Сервер каталога «%1» не принял вход. Проверьте имя пользователя "
                           "и пароль в файле ~/.pgpass или в файле служб PostgreSQL.");
        break;
    case EngineErrorKind::PlainRefused:
        plain = QCoreApplication::translate(
            "EngineError", "Сервер каталога «%1» принимает только зашифрованные подключения "
                           "(hostssl), а это подключение шло без шифрования. Уберите из "
                           "адреса sslmode=disable или allow и укажите sslmode=verify-full.");
        break;
    case EngineErrorKind::NoDatabase:
        plain = QCoreApplication::translate(
            "EngineError", "Сервер каталога «%1» принял вход, но не открыл базу данных "
                           "каталога: её нет или подключения к ней сейчас закрыты. "
                           "Обратитесь к администратору сервера.");
        break;
    case EngineErrorKind::DuplicateKey:
        plain = QCoreApplication::translate(
            "EngineError", "Каталог «%1» не принял новую запись: её номер уже занят другой "
                           "записью, потому что нумерация записей в каталоге отстала. "
                           "Введённое осталось на экране. Сообщите администратору каталога: "
                           "команда albarium-db check покажет, какая нумерация отстала.");
        break;
    case EngineErrorKind::Io:
        plain = QCoreApplication::translate(
            "EngineError", "Ошибка чтения или записи файла каталога «%1». Проверьте диск и "
                           "повторите действие.");
        break;
    case EngineErrorKind::Cancelled:
        // The user's own doing: nothing for support to read.
        return QCoreApplication::translate("EngineError",
                                           "Ожидание ответа сервера каталога «%1» отменено: "
                                           "сервер прервал запрос, в каталоге ничего не "
                                           "изменилось.")
            .arg(catalogue);
    }
    // The engine's text follows kLineBreak even when it is empty, so the message can end in a bare
    // line break.
    return plain.arg(catalogue) + kLineBreak + error.text;
}

} // namespace albarium
