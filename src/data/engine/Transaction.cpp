/*
 * Wraps one engine transaction on a Connection. The constructor begins it and retries once on a
 * reopened session, commit ends it, and the destructor or abandon rolls back whatever is still
 * open. While open, it is registered as the connection's m_transaction. The constructor, commit
 * and the destructor's rollback each run under a ServerCall on that connection. When a COMMIT's
 * answer is lost with the session, the transaction id read before the COMMIT lets a new session
 * settle whether it took effect. An unsettled save's id is left on the connection for the next
 * action.
 */
#include "Transaction.h"

#include "AppError.h"
#include "Connection.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace albarium {

Transaction::Transaction(const Connection& connection, Lock lock)
    : m_connection(connection), m_engine(connection.engine()), m_db(connection.database())
{
    const ServerCall call(m_connection);
    const auto begin = [&] {
        return lock == Lock::Snapshot ? m_engine.beginSnapshot(m_db)
                                      : m_engine.beginTransaction(m_db, lock == Lock::Write);
    };
    // The m_lost and m_cancelled flags are read only after failure() has turned this error into a
    // DatabaseError, never before.
    QSqlError failed = begin();
    if (failed.isValid()) {
        const DatabaseError error = m_connection.failure(failed);
        // Nothing was done yet: a session lost under BEGIN is opened again and BEGIN sent
        // once more, unless the user stopped the wait.
        if (!m_connection.m_lost || m_connection.m_cancelled)
            throw error;
        // The session was opened anew, so the handle is fetched again from the connection before
        // BEGIN is retried; the retry's failure is raised with no further attempt.
        m_db = m_connection.database();
        failed = begin();
        if (failed.isValid())
            throw m_connection.failure(failed);
    }
    m_open = true;
    // Registered only after BEGIN succeeded, so a transaction that never began is never the
    // connection's current one.
    m_connection.m_transaction = this;
}

Transaction::~Transaction()
{
    // Cleared only while it still points here, so a registration made by another transaction since
    // then is left in place.
    if (m_connection.m_transaction == this)
        m_connection.m_transaction = nullptr;
    // A session that is gone has rolled back with it, and Qt would only complain.
    if (m_open && m_db.isOpen()) {
        const ServerCall call(m_connection);
        m_engine.rollbackTransaction(m_db);
    }
}

void Transaction::commit()
{
    const ServerCall call(m_connection);
    // What is left unsettled is this COMMIT's alone: one left by an earlier transaction that
    // nobody settled (a delete's) must not pass for this one's.
    m_connection.m_unsettledCommit.reset();
    // The id is read before COMMIT because afterwards the session may be gone. It is the only
    // handle a new session has on this COMMIT; without one, a lost COMMIT is simply raised.
    const std::optional<qint64> id = m_engine.transactionId(m_connection, m_db);
    const QSqlError error = m_engine.commitTransaction(m_db);
    if (!error.isValid()) {
        m_open = false;
        return;
    }
    const DatabaseError failed = m_connection.failure(error);
    // Marked closed before anything is raised, so the destructor sends no ROLLBACK after a COMMIT
    // that may have gone through.
    m_open = false;
    if (!id || !m_connection.m_lost)
        throw failed;
    const QString where = m_connection.displayName();
    // The user stopped the wait on a server that did not answer: asking it again now would
    // only make them wait longer. The next action asks.
    const CommitOutcome outcome =
        m_connection.m_cancelled ? CommitOutcome::Unknown : m_connection.settleCommit(*id);
    // Picks the save, delete or restore text by m_change. The texts are only marked by
    // QT_TRANSLATE_NOOP and translated here in the same "Transaction" context, with %1 the
    // connection's display name.
    const auto told = [this, &where](const char* save, const char* erase, const char* restore) {
        const char* text = m_change == Change::Delete    ? erase
                           : m_change == Change::Restore ? restore
                                                         : save;
        return QCoreApplication::translate("Transaction", text).arg(where);
    };
    // Committed returns normally after the notice, NotCommitted raises, and Unknown breaks out to
    // the code below the switch.
    switch (outcome) {
    case CommitOutcome::Committed:
        emit m_connection.notice(
            told(QT_TRANSLATE_NOOP("Transaction",
                                   "Связь с сервером каталога «%1» прервалась во время сохранения. "
                                   "Программа подключилась снова и проверила: диск сохранён."),
                 QT_TRANSLATE_NOOP("Transaction",
                                   "Связь с сервером каталога «%1» прервалась во время удаления. "
                                   "Программа подключилась снова и проверила: диск удалён."),
                 QT_TRANSLATE_NOOP("Transaction",
                                   "Связь с сервером каталога «%1» прервалась, когда диск "
                                   "возвращался в каталог. Программа подключилась снова и "
                                   "проверила: диск возвращён.")));
        return;
    case CommitOutcome::NotCommitted:
        throw DatabaseError(
            told(QT_TRANSLATE_NOOP("Transaction",
                                   "Связь с сервером каталога «%1» прервалась во время сохранения. "
                                   "Программа подключилась снова и проверила: диск не сохранён. "
                                   "Введённое осталось на экране, сохраните его ещё раз."),
                 QT_TRANSLATE_NOOP("Transaction",
                                   "Связь с сервером каталога «%1» прервалась во время удаления. "
                                   "Программа подключилась снова и проверила: диск не удалён."),
                 QT_TRANSLATE_NOOP("Transaction",
                                   "Связь с сервером каталога «%1» прервалась, когда диск "
                                   "возвращался в каталог. Программа подключилась снова и "
                                   "проверила: диск не возвращён, его можно вернуть ещё раз.")));
    case CommitOutcome::Unknown:
        break;
    }
    // Only a save is settled by the next action (Enter again); a delete or a return shows
    // itself in the list once it is read again.
    if (m_change == Change::Save)
        m_connection.m_unsettledCommit = id;
    // Unknown comes either from a cancelled wait, where no check was made, or from a check the
    // unreachable server could not answer; the two are told apart by m_cancelled.
    if (m_connection.m_cancelled)
        throw DatabaseError(told(
            QT_TRANSLATE_NOOP("Transaction",
                              "Ожидание ответа сервера каталога «%1» на сохранение отменено, а "
                              "сервер не ответил: неизвестно, сохранён ли диск. Программа "
                              "проверит это при следующем действии и не сохранит его дважды."),
            QT_TRANSLATE_NOOP("Transaction",
                              "Ожидание ответа сервера каталога «%1» на удаление отменено, а "
                              "сервер не ответил: неизвестно, удалён ли диск. Когда сервер "
                              "ответит, список покажет это."),
            QT_TRANSLATE_NOOP("Transaction",
                              "Ожидание ответа сервера каталога «%1» отменено, когда диск "
                              "возвращался в каталог, а сервер не ответил: неизвестно, "
                              "возвращён ли диск. Когда сервер ответит, список покажет это.")));
    throw DatabaseError(
        told(QT_TRANSLATE_NOOP("Transaction",
                               "Связь с сервером каталога «%1» прервалась во время сохранения, и "
                               "сервер пока недоступен: неизвестно, сохранён ли диск. Программа "
                               "проверит это при следующем действии и не сохранит его дважды."),
             QT_TRANSLATE_NOOP("Transaction",
                               "Связь с сервером каталога «%1» прервалась во время удаления, и "
                               "сервер пока недоступен: неизвестно, удалён ли диск. Когда сервер "
                               "вернётся, список покажет это."),
             QT_TRANSLATE_NOOP("Transaction",
                               "Связь с сервером каталога «%1» прервалась, когда диск возвращался "
                               "в каталог, и сервер пока недоступен: неизвестно, возвращён ли "
                               "диск. Когда сервер вернётся, список покажет это.")));
}

// The transaction is marked closed even when nothing is rolled back, so the destructor sends
// nothing afterwards; with rollBack false no statement is sent at all.
void Transaction::abandon(bool rollBack)
{
    if (m_open && rollBack && m_db.isOpen())
        m_engine.rollbackTransaction(m_db);
    m_open = false;
}

} // namespace albarium
