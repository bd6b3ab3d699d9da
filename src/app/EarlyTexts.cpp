#include "EarlyTexts.h"

#include "ProgramLanguage.h"

#include <QFileInfo>

namespace albarium {

EarlyTexts::EarlyTexts(const char* context) : m_context(context)
{
    // Where the application object would find the program's folder, as it does on Linux.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    (void)m_translator.load(QStringLiteral("albarium_") + languageCode(desktopLanguage()),
                            ProgramTranslations::folderBeside(folder));
}

QString EarlyTexts::operator()(const char* source) const
{
    const QString translated = m_translator.translate(m_context, source);
    return translated.isEmpty() ? QString::fromUtf8(source) : translated;
}

} // namespace albarium
