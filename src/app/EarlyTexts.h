#pragma once

#include <QString>
#include <QTranslator>

namespace albarium {

// The program's texts in the desktop's language before the application object exists, when
// no translator can be installed: the program's own translation file is asked directly.
class EarlyTexts
{
public:
    explicit EarlyTexts(const char* context);

    // The source's translation, or the (Russian) source itself.
    QString operator()(const char* source) const;

private:
    const char* m_context;
    QTranslator m_translator;
};

} // namespace albarium
