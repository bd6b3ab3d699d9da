#pragma once

#include <QByteArray>
#include <QString>
#include <QTranslator>

#include <memory>
#include <vector>

namespace albarium {

// The languages the programs speak. Their texts are written in Russian, so Russian is also
// what every language without a translation gets.
enum class ProgramLanguage
{
    Russian,
    English
};

// The desktop's language as gettext programs find it: LANGUAGE (a list, the first language
// we have wins), else LC_ALL, LC_MESSAGES, LANG; the first one set decides.
ProgramLanguage desktopLanguage();
ProgramLanguage languageFromVariables(const QByteArray& language, const QByteArray& lcAll,
                                      const QByteArray& lcMessages, const QByteArray& lang);
// "ru" or "en": the suffix of the translation files.
QString languageCode(ProgramLanguage language);

// The program's translations and Qt's own for one language, installed into the running
// application for as long as the object lives.
class ProgramTranslations
{
public:
    explicit ProgramTranslations(ProgramLanguage language, const QString& folder = defaultFolder());
    ~ProgramTranslations();
    ProgramTranslations(const ProgramTranslations&) = delete;
    ProgramTranslations& operator=(const ProgramTranslations&) = delete;

    // share/albarium/translations beside the program's bin folder: the same under any
    // install prefix and in the build tree, where both programs sit in src/.
    static QString defaultFolder();
    static QString folderBeside(const QString& programFolder);
    // The files that were found and installed (tests check both are there).
    int loadedCount() const { return static_cast<int>(m_translators.size()); }

private:
    void install(const QString& name, const QString& folder);

    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

} // namespace albarium
