#include "ProgramLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <optional>

namespace albarium {

namespace {
// "en", "en_GB.UTF-8", "en@quot" name English; "eng" or "enx" do not.
bool names(const QByteArray& value, const char* code)
{
    if (!value.startsWith(code))
        return false;
    const qsizetype length = qstrlen(code);
    return value.size() == length || QByteArrayLiteral("_.@").contains(value.at(length));
}

// A language we have a translation for, or nothing.
std::optional<ProgramLanguage> known(const QByteArray& value)
{
    if (names(value, "en"))
        return ProgramLanguage::English;
    if (names(value, "ru"))
        return ProgramLanguage::Russian;
    return std::nullopt;
}
} // namespace

ProgramLanguage languageFromVariables(const QByteArray& language, const QByteArray& lcAll,
                                      const QByteArray& lcMessages, const QByteArray& lang)
{
    if (!language.isEmpty()) {
        for (const QByteArray& entry : language.split(':')) {
            if (const auto found = known(entry.trimmed()))
                return *found;
        }
        return ProgramLanguage::Russian;
    }
    for (const QByteArray* value : {&lcAll, &lcMessages, &lang}) {
        if (!value->isEmpty())
            return known(*value).value_or(ProgramLanguage::Russian);
    }
    return ProgramLanguage::Russian;
}

ProgramLanguage desktopLanguage()
{
    return languageFromVariables(qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"),
                                 qgetenv("LANG"));
}

QString languageCode(ProgramLanguage language)
{
    return language == ProgramLanguage::English ? QStringLiteral("en") : QStringLiteral("ru");
}

ProgramTranslations::ProgramTranslations(ProgramLanguage language, const QString& folder)
{
    const QString code = languageCode(language);
    // Russian needs its own file too: the source texts have one form for every number.
    install(QStringLiteral("albarium_") + code, folder);
    // Qt's texts are English already; its Russian file holds those of its dialogs and menus.
    if (language != ProgramLanguage::English)
        install(QStringLiteral("qt_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

ProgramTranslations::~ProgramTranslations()
{
    for (const std::unique_ptr<QTranslator>& translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
}

QString ProgramTranslations::defaultFolder()
{
    return folderBeside(QCoreApplication::applicationDirPath());
}

QString ProgramTranslations::folderBeside(const QString& programFolder)
{
    return programFolder + QStringLiteral("/../share/albarium/translations");
}

void ProgramTranslations::install(const QString& name, const QString& folder)
{
    // A missing file leaves the texts in Russian, the language they are written in.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder))
        return;
    QCoreApplication::installTranslator(translator.get());
    m_translators.push_back(std::move(translator));
}

} // namespace albarium
