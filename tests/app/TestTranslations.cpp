/*
 * Checks the program's translation setup from several sides: which language the locale variables
 * select, that the stored .ts catalogues are complete and that lupdate finds nothing new in them,
 * that no Cyrillic literal in the sources bypasses translation, and that loaded translations give
 * the expected texts. It also checks byte counts in each language's word forms and that the
 * command-line tool follows LANG. readTs and untranslatedLiterals are free helpers that scan files
 * under the source folder fixed at build time. Each data-driven slot pairs a _data table with a
 * body that fetches its columns. Several bodies construct a ProgramTranslations for the row's
 * language before calling the code under test.
 */
#include "DataSize.h"
#include "ProgramLanguage.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>

using namespace albarium;
using namespace testsupport;

namespace {

// Both folders come from compile definitions. The tests therefore read the checked-out sources,
// and ProgramTranslations loads from the given translations folder wherever the build put it.
const QString kSourceDir = QStringLiteral(ALBARIUM_SOURCE_DIR);
const QString kTranslations = QStringLiteral(ALBARIUM_TRANSLATIONS_DIR);

// messages counts closed message elements. unfinished gathers the source texts that still need
// work and also any XML parse error, so a single isEmpty check covers both.
struct TsSummary
{
    int messages = 0;
    QStringList unfinished; // sources with a missing, empty or unfinished translation
};

// Every message of a .ts file, and those a person would still see in Russian.
TsSummary readTs(const QString& path)
{
    // An unreadable file gives a zero-count summary; translationsAreComplete catches that through
    // its messages > 0 check rather than a separate open check.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    TsSummary summary;
    QXmlStreamReader xml(&file);
    QString source;
    QString translation;
    QString type;
    // inMessage stops a source or translation element outside a message from being taken. Source
    // and translation are cleared at each message start, so a message without a translation
    // element counts as blank.
    bool inMessage = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("message")) {
                inMessage = true;
                source.clear();
                translation.clear();
            } else if (inMessage && name == QLatin1String("source")) {
                // IncludeChildElements folds nested elements, such as the numerusform entries of a
                // plural message, into one text. A plural translation is therefore non-blank as
                // soon as any of its forms has text.
                source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (inMessage && name == QLatin1String("translation")) {
                // lupdate marks entries with a type such as unfinished, vanished or obsolete; any
                // non-empty value here marks the message as not done.
                type = xml.attributes().value(QLatin1String("type")).toString();
                translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            inMessage = false;
            ++summary.messages;
            // A message is unfinished if its translation carries any type or is blank after
            // trimming. For example, type="unfinished" with real text still fails, and an untyped
            // empty translation fails too.
            if (!type.isEmpty() || translation.trimmed().isEmpty())
                summary.unfinished.append(source);
        }
    }
    // A parse error is reported through unfinished, while messages keeps whatever was counted
    // before the error.
    if (xml.hasError())
        summary.unfinished.append(QStringLiteral("XML: ") + xml.errorString());
    return summary;
}

// Cyrillic string literals of the sources that are not handed to Qt's translation: each
// would stay Russian on an English desktop.
QStringList untranslatedLiterals()
{
    // Matches a double-quoted literal with backslash escapes, plus any adjacent literals joined
    // across whitespace, so a string split over several lines is judged as one.
    static const QRegularExpression literal(
        QStringLiteral(R"("(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*)"));
    // Any Cyrillic letter, with Ё and ё listed separately because they lie outside the А–я range.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    // True when the text ends in translate( or QT_TRANSLATE_NOOP( followed by a quoted context and
    // a comma, or in tr(, with only whitespace after it; the $ ties it to the literal's start.
    static const QRegularExpression handedOver(
        QStringLiteral(R"((translate\(\s*"[^"]*",|QT_TRANSLATE_NOOP\(\s*"[^"]*",|tr\()\s*$)"));
    static const QRegularExpression comment(QStringLiteral("//[^\n]*"));
    // What a new catalogue holds (its categories and sample discs) is the catalogue's data, in
    // the language of the catalogue the Access original kept.
    const QStringList dataFiles{QStringLiteral("data/engine/CatalogueFile.cpp")};
    QStringList found;
    QDirIterator it(kSourceDir + QStringLiteral("/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to src/ are what dataFiles lists and what each report shows.
        const QString relative = QDir(kSourceDir + QStringLiteral("/src")).relativeFilePath(path);
        QFile file(path);
        // An unreadable source makes the whole result a single entry naming it, so the test fails
        // instead of skipping the file.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("cannot read ") + path};
        QString text = QString::fromUtf8(file.readAll());
        // Comments blanked to spaces, so offsets and line numbers stay.
        for (auto m = comment.globalMatch(text); m.hasNext();) {
            const auto c = m.next();
            // Each comment is replaced by the same number of spaces, so the offsets of later
            // matches, and the newline count used for reporting, still point at the same places.
            text.replace(c.capturedStart(), c.capturedLength(), QString(c.capturedLength(), u' '));
        }
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const auto l = m.next();
            if (!l.captured().contains(cyrillic))
                continue;
            // Only the 200 characters before the literal are searched, clamped to 0 near the
            // file's start; a call opening farther back is not seen as a handover.
            const qsizetype from = std::max<qsizetype>(0, l.capturedStart() - 200);
            // Because handedOver is anchored at the end, the literal must directly follow the
            // call's opening. For example, tr(  "…" passes, but tr(x + "…" is reported.
            if (handedOver.match(text.mid(from, l.capturedStart() - from)).hasMatch())
                continue;
            // Files in dataFiles are still scanned; only their Cyrillic literals are dropped here.
            if (dataFiles.contains(relative))
                continue;
            // Each entry reads path:line: text, where the line is one more than the newlines
            // before the literal and the text is cut to 60 characters.
            found.append(QStringLiteral("%1:%2: %3")
                             .arg(relative)
                             .arg(text.left(l.capturedStart()).count(u'\n') + 1)
                             .arg(l.captured().left(60)));
        }
    }
    return found;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Columns are the LANGUAGE, LC_ALL, LC_MESSAGES and LANG values, in that order; english says
    // whether the result must be English. The rows fix LANGUAGE over LC_ALL, LC_ALL over
    // LC_MESSAGES, and LC_MESSAGES over LANG.
    void languageFollowsTheDesktop_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<bool>("english");
        QTest::newRow("nothing set")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
        // C, C.UTF-8 and POSIX all expect non-English; the POSIX row shows LC_ALL winning even
        // over an English LANG.
        QTest::newRow("C") << QByteArray() << QByteArray() << QByteArray() << QByteArray("C")
                           << false;
        QTest::newRow("C.UTF-8") << QByteArray() << QByteArray() << QByteArray()
                                 << QByteArray("C.UTF-8") << false;
        QTest::newRow("POSIX") << QByteArray() << QByteArray("POSIX") << QByteArray()
                               << QByteArray("en_US.UTF-8") << false;
        QTest::newRow("English desktop")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << true;
        QTest::newRow("British, plain")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("en_GB") << true;
        QTest::newRow("Russian desktop")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("ru_RU.UTF-8") << false;
        QTest::newRow("German desktop, no translation")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << false;
        QTest::newRow("messages in English on a Russian desktop")
            << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8")
            << QByteArray("ru_RU.UTF-8") << true;
        QTest::newRow("LC_ALL before LC_MESSAGES")
            << QByteArray() << QByteArray("ru_RU.UTF-8") << QByteArray("en_US.UTF-8")
            << QByteArray("en_US.UTF-8") << false;
        QTest::newRow("LANGUAGE before all") << QByteArray("en") << QByteArray("ru_RU.UTF-8")
                                             << QByteArray() << QByteArray() << true;
        // LANGUAGE is a colon-separated list. de and fr have no translation, so en_GB, the first
        // available entry, decides before ru is reached.
        QTest::newRow("LANGUAGE list, first one we have")
            << QByteArray("de:fr:en_GB:ru") << QByteArray() << QByteArray()
            << QByteArray("ru_RU.UTF-8") << true;
        // The row expects non-English despite LANG's en_US. A LANGUAGE list with no usable entry
        // does not hand the choice down to LANG.
        QTest::newRow("LANGUAGE without a language we have")
            << QByteArray("de:fr") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8")
            << false;
        // eo begins with the same letter as en but is another language, so the match must be on
        // the whole language code.
        QTest::newRow("a name that only starts like English")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("eo.UTF-8") << false;
    }
    void languageFollowsTheDesktop()
    {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(bool, english);
        // Only English against anything else is compared, so false covers Russian and any fallback
        // alike.
        QCOMPARE(languageFromVariables(language, lcAll, lcMessages, lang) ==
                     ProgramLanguage::English,
                 english);
    }

    // Both files hold every text of the sources, and each one is translated: lupdate run
    // over the sources into copies adds nothing and leaves nothing unfinished.
    void translationsAreComplete_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Russian plural forms") << QStringLiteral("ru");
    }
    void translationsAreComplete()
    {
        QFETCH(QString, language);
        const QString name = QStringLiteral("albarium_%1.ts").arg(language);
        const QString stored = kSourceDir + QStringLiteral("/translations/") + name;
        // The stored file must be complete before lupdate runs at all.
        const TsSummary before = readTs(stored);
        QVERIFY2(before.messages > 0, qPrintable(stored));
        QVERIFY2(before.unfinished.isEmpty(), qPrintable(before.unfinished.join(u'\n')));

        // lupdate writes into a copy in a temporary folder, so the test never changes the stored
        // catalogue.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(name);
        QVERIFY(QFile::copy(stored, copy));
        // -no-obsolete drops texts that left the sources, -locations none leaves out source
        // references, and -source-language ru_RU declares that the source texts are Russian.
        QStringList arguments{QStringLiteral("-silent"),
                              QStringLiteral("-locations"),
                              QStringLiteral("none"),
                              QStringLiteral("-no-obsolete"),
                              QStringLiteral("-source-language"),
                              QStringLiteral("ru_RU"),
                              QStringLiteral("-extensions"),
                              QStringLiteral("cpp,h"),
                              kSourceDir + QStringLiteral("/src"),
                              QStringLiteral("-ts"),
                              copy};
        // The sources are already Russian, so the Russian file only needs plural (%n) messages;
        // -pluralonly limits lupdate to those.
        if (language == QLatin1String("ru"))
            arguments.prepend(QStringLiteral("-pluralonly"));
        QProcess lupdate;
        lupdate.start(QStringLiteral(ALBARIUM_LUPDATE), arguments);
        // Two minutes is the limit for lupdate to parse the whole source tree; a timeout fails the
        // test instead of hanging.
        QVERIFY(lupdate.waitForFinished(120000));
        QCOMPARE(lupdate.exitCode(), 0);
        const TsSummary after = readTs(copy);
        QVERIFY2(after.unfinished.isEmpty(),
                 qPrintable(QStringLiteral("Not translated in %1 (run the albarium_lupdate "
                                           "target and translate them):\n%2")
                                .arg(name, after.unfinished.join(u'\n'))));
        // A new source text would appear unfinished in the copy, and a dropped one, removed by
        // -no-obsolete, would show as a smaller count than before.
        QCOMPARE(after.messages, before.messages);
    }

    void everyRussianTextIsTranslatable()
    {
        const QStringList left = untranslatedLiterals();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // The Parts' English words are the English translation; Russian desktops get Russian in
    // their place, and Qt's own dialogs speak the same language.
    void textsInEachLanguage_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        // count is passed as translate's n, with -1 for a message without %n.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error title, English") << true << "MessageDialogs"
                                              << "Ошибка" << -1 << "Error";
        QTest::newRow("warning title, English") << true << "MessageDialogs"
                                                << "Предупреждение" << -1 << "Warning";
        QTest::newRow("error title, Russian") << false << "MessageDialogs"
                                              << "Ошибка" << -1 << "Ошибка";
        QTest::newRow("version, English") << true << "AboutUnit"
                                          << "Версия: " << -1 << "Version: ";
        QTest::newRow("start-up warning, English")
            << true << "dmBase"
            << "Путь к базе данных не задан\n\rлибо задан неверно." << -1
            << "The database path is not set\n\ror is set wrongly.";
        QTest::newRow("one disc, English")
            << true << "ExportXlsxCommand"
            << "Записано %n дисков в %1." << 1 << "Wrote 1 disc to %1.";
        QTest::newRow("two discs, English")
            << true << "ExportXlsxCommand"
            << "Записано %n дисков в %1." << 2 << "Wrote 2 discs to %1.";
        // Russian forms follow the last digits: 21 ends in 1 and takes the singular form, 3 takes
        // the few form, and 12, in the teens, takes the many form.
        QTest::newRow("21 discs, Russian")
            << false << "ExportXlsxCommand"
            << "Записано %n дисков в %1." << 21 << "Записан 21 диск в %1.";
        QTest::newRow("3 discs, Russian")
            << false << "ExportXlsxCommand"
            << "Записано %n дисков в %1." << 3 << "Записано 3 диска в %1.";
        QTest::newRow("12 discs, Russian")
            << false << "ExportXlsxCommand"
            << "Записано %n дисков в %1." << 12 << "Записано 12 дисков в %1.";
        // Rows in Qt's own contexts pass only if Qt's Russian translations were loaded alongside
        // the program's.
        QTest::newRow("Qt's folder dialog, Russian") << false << "QFileDialog"
                                                     << "Look in:" << -1 << "Перейти к:";
        QTest::newRow("Qt's text box menu, Russian") << false << "QLineEdit"
                                                     << "&Undo" << -1 << "&Отменить действие";
        QTest::newRow("Qt's folder dialog, English") << true << "QFileDialog"
                                                     << "Look in:" << -1 << "Look in:";
    }
    void textsInEachLanguage()
    {
        QFETCH(bool, english);
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(int, count);
        QFETCH(QString, expected);
        const ProgramTranslations translations(
            english ? ProgramLanguage::English : ProgramLanguage::Russian, kTranslations);
        // Russian: the program's plural forms and Qt's own texts; English: the program's.
        QCOMPARE(translations.loadedCount(), english ? 1 : 2);
        // translate takes byte strings, so the UTF-8 bytes are kept in locals that outlive the
        // call.
        const QByteArray contextBytes = context.toUtf8();
        const QByteArray sourceBytes = source.toUtf8();
        QCOMPARE(QCoreApplication::translate(contextBytes.constData(), sourceBytes.constData(),
                                             nullptr, count),
                 expected);
    }

    // A size below a kibibyte is whole bytes, the word in the form its number asks for, the
    // digits grouped as the locale groups them; a count past an int keeps its form.
    void sizesInEachLanguage_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // The Russian locale groups thousands with a no-break space, which the grouped row builds
        // in explicitly.
        const QString nbsp(QChar(0x00A0));
        QTest::newRow("none") << false << "ru_RU" << qint64(0) << "0 байт";
        QTest::newRow("one") << false << "ru_RU" << qint64(1) << "1 байт";
        QTest::newRow("three") << false << "ru_RU" << qint64(3) << "3 байта";
        QTest::newRow("eleven") << false << "ru_RU" << qint64(11) << "11 байт";
        QTest::newRow("twenty-two") << false << "ru_RU" << qint64(22) << "22 байта";
        QTest::newRow("grouped") << false << "ru_RU" << qint64(1003)
                                 << QString(QStringLiteral("1") + nbsp +
                                            QStringLiteral("003 байта"));
        // The C locale does not group digits, while the word still takes the few form for a number
        // ending in 23.
        QTest::newRow("C locale") << false << "C" << qint64(1023) << "1023 байта";
        // From 1024 bytes on, the expected text is whatever QLocale's formattedDataSize gives, so
        // the test does not depend on Qt's own wording.
        QTest::newRow("kibibytes") << false << "ru_RU" << qint64(1024)
                                   << QLocale(QStringLiteral("ru_RU")).formattedDataSize(1024);
        QTest::newRow("English one") << true << "en_US" << qint64(1) << "1 byte";
        QTest::newRow("English many") << true << "en_US" << qint64(1003) << "1,003 bytes";
        // 3 << 30 is 3 GiB, 3221225472 bytes.
        QTest::newRow("English gibibytes")
            << true << "en_US" << (qint64(3) << 30)
            << QLocale(QStringLiteral("en_US")).formattedDataSize(qint64(3) << 30);
    }
    void sizesInEachLanguage()
    {
        QFETCH(bool, english);
        QFETCH(QString, locale);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        const ProgramTranslations translations(
            english ? ProgramLanguage::English : ProgramLanguage::Russian, kTranslations);
        // The translations object is built before dataSize runs, so the row's language is in
        // effect during the call.
        QCOMPARE(dataSize(bytes, QLocale(locale)), expected);
    }
    void exactCountsPastAnInt_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // 2^32 + 1 and 2^32 + 2 would read as 1 and 2 if cut to an int.
        QTest::newRow("English") << true << (qint64(1) << 32) + 1 << "4294967297 bytes";
        // 2^32 + 2 = 4294967298 ends in 98 and takes the many form; cut to 2, it would take the
        // few form.
        QTest::newRow("Russian few") << false << (qint64(1) << 32) + 2 << "4294967298 байт";
        // 5000000003 ends in 3, so the few form must come from the full 64-bit value.
        QTest::newRow("Russian few by its ending")
            << false << qint64(5000000003) << "5000000003 байта";
    }
    void exactCountsPastAnInt()
    {
        QFETCH(bool, english);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        const ProgramTranslations translations(
            english ? ProgramLanguage::English : ProgramLanguage::Russian, kTranslations);
        // QLocale::c() leaves the digits ungrouped, which is why the expected strings are plain
        // digits.
        QCOMPARE(byteCount(bytes, QLocale::c()), expected);
    }

    // Installed under any prefix, the programs find their translations beside bin/.
    void foundBesideTheProgram()
    {
        // Together the two checks require the program's own folder followed by the relative path,
        // left unresolved rather than turned into an absolute path.
        QVERIFY(ProgramTranslations::defaultFolder().endsWith(
            QStringLiteral("/../share/albarium/translations")));
        QVERIFY(ProgramTranslations::defaultFolder().startsWith(
            QCoreApplication::applicationDirPath()));
    }

    // The tool follows the desktop as the window does.
    void toolSpeaksTheDesktopsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << QStringLiteral("en_US.UTF-8")
                                 << QStringLiteral("Created %1 with 1 disc.");
        QTest::newRow("Russian") << QStringLiteral("ru_RU.UTF-8")
                                 << QStringLiteral("Создан каталог %1 с 1 диском.");
        // The C locale and German both expect the Russian text.
        QTest::newRow("C") << QStringLiteral("C.UTF-8")
                           << QStringLiteral("Создан каталог %1 с 1 диском.");
        QTest::newRow("German, no translation")
            << QStringLiteral("de_DE.UTF-8") << QStringLiteral("Создан каталог %1 с 1 диском.");
    }
    void toolSpeaksTheDesktopsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Starting from environmentWithConfig for the temporary folder, the three higher-ranking
        // variables are removed, so LANG alone decides.
        QProcessEnvironment environment = environmentWithConfig(dir.path());
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), language);
        const QString catalogue = dir.filePath(QStringLiteral("Albarium.mdb"));
        ToolOptions options;
        options.environment = environment;
        // create with --sample 1 makes a catalogue with one sample disc; the expected text has the
        // catalogue's path in place of %1.
        const ToolRun run = runTool(
            {QStringLiteral("create"), catalogue, QStringLiteral("--sample"), QStringLiteral("1")},
            options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(expected.arg(catalogue)), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "TestTranslations.moc"
