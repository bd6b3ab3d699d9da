#pragma once

#include <QString>

namespace albarium::scan {

// The user's words for an image that cannot be scanned, naming the file.
QString damagedImage(const QString& image, const QString& detail);
QString udfImage(const QString& image);
QString unreadableImage(const QString& image, const QString& detail);

} // namespace albarium::scan
