#pragma once

#include <QString>

namespace albarium::tools {

// The one refusal of an Access file that cannot be read: «Файл «PATH» повреждён или не
// является каталогом Microsoft Access: PLACE. DETAIL», the place (table, row, field) and the
// detail left out where they are not known. The reader and the process that watches it both
// give it, so that a damaged page, a crash and a limit reached read alike.
QString damagedAccessFile(const QString& path, const QString& place = QString(),
                          const QString& detail = QString());

// "таблица Discana, строка 17"; the row counts from 1, 0 leaves it out.
QString accessPlace(const QString& table, qint64 row = 0);

} // namespace albarium::tools
