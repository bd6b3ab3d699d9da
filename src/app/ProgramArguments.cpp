/*
 * Turns argv into text and checks it before any application object or display exists.
 * handleProgramArguments declares help and version plus each option and switch Qt's application
 * object takes, hidden, so the parser lets those through. The parser's own help is never printed;
 * kHelp is printed instead. On a refusal, parseProblem rewords it in the desktop's language and
 * typedOption gives back the spelling the user typed. Texts come from an EarlyTexts made for each
 * call, since no translator can be installed yet.
 */
#include "ProgramArguments.h"

#include "EarlyTexts.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace albarium {

namespace {

// What QGuiApplication and QApplication take themselves; they read them from argv when
// the application object is made.
const char* const kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger", "name",    "title",
    "visual"};
// Qt options that take no value; parseProblem refuses one given with "=".
const char* const kQtSwitches[] = {"reverse", "widgetcount", "testability",
                                   "nograb",  "dograb",      "sync"};

// Only marked for translation here; handleProgramArguments translates it through EarlyTexts when
// help is asked for.
const char* const kHelp =
    QT_TRANSLATE_NOOP("ProgramArguments",
                      "Использование: albarium [OPTION]...\n"
                      "Velmora-Albarium: каталог компакт-дисков и других носителей.\n"
                      "Открывает каталог, указанный в настройках, или спрашивает, какой открыть.\n"
                      "\n"
                      "Параметры:\n"
                      "  -h, --help      показать эту справку и выйти\n"
                      "  -v, --version   показать версию и выйти\n"
                      "\n"
                      "Принимаются и стандартные параметры Qt, например -platform NAME,\n"
                      "-style NAME, -stylesheet FILE, -reverse, -display DISPLAY.\n"
                      "\n"
                      "Файлы каталогов создаёт и преобразует программа albarium-db(1).\n");

// The text goes out in the locale's 8-bit encoding, with no newline added.
void print(FILE* stream, const QString& text)
{
    fputs(text.toLocal8Bit().constData(), stream);
}

// Prints the reason and a pointer to --help on stderr, and returns 2, the usage-error status that
// handleProgramArguments passes on.
int usageError(const EarlyTexts& text, const QString& message)
{
    print(stderr, QStringLiteral("albarium: %1\n").arg(message) +
                      text(QT_TRANSLATE_NOOP("ProgramArguments", "Подробнее: «%1»."))
                          .arg(QStringLiteral("albarium --help")) +
                      QLatin1Char('\n'));
    return 2;
}

// The option as it was typed ("-x", "--bogus", "-style"), for an option's name as the
// parser gives it.
QString typedOption(const QStringList& arguments, const QString& name)
{
    // Index 0, the program's name, is skipped, so arguments must hold at least that. For {prog,
    // "--bogus=1"} and the name "bogus", this returns "--bogus".
    for (const QString& argument : arguments.sliced(1)) {
        if (argument == QLatin1String("--"))
            break;
        const qsizetype dashes = argument.startsWith(QLatin1String("--")) ? 2 : 1;
        if (argument.startsWith(QLatin1Char('-')) &&
            argument.sliced(dashes).section(QLatin1Char('='), 0, 0) == name)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    // Not found as typed (after "--", say): the single-dash form is given.
    return QLatin1Char('-') + name;
}

// The parser's refusal in the desktop's language: Qt words its own before any translation
// can be installed. The value problems are found again the way the parser finds them.
QString parseProblem(const EarlyTexts& text, const QCommandLineParser& parser,
                     const QStringList& arguments)
{
    // Starts at 1 to skip the program's name; "--" ends the options, and "-" alone is a plain
    // argument.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        const qsizetype dashes = argument.startsWith(QLatin1String("--")) ? 2 : 1;
        const QString name = argument.sliced(dashes).section(QLatin1Char('='), 0, 0);
        const bool assigned = argument.contains(QLatin1Char('='));
        const auto same = [&name](const char* known) { return name == QLatin1String(known); };
        // Example: {prog, "-style"} has nothing after it, so the message names "-style". In {prog,
        // "-style", "x"}, the "x" is stepped over as its value, as the parser takes it.
        if (std::any_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), same)) {
            if (!assigned && i + 1 == arguments.size())
                return text(QT_TRANSLATE_NOOP("ProgramArguments", "нет значения после «%1»"))
                    .arg(argument);
            if (!assigned)
                ++i;
        } else if (assigned && (std::any_of(std::begin(kQtSwitches), std::end(kQtSwitches), same) ||
                                name == QLatin1String("h") || name == QLatin1String("help") ||
                                name == QLatin1String("v") || name == QLatin1String("version"))) {
            // A switch, or help or version, written as "-reverse=1" or "--help=x": only the part
            // before "=" is shown.
            return text(QT_TRANSLATE_NOOP("ProgramArguments", "«%1» не принимает значения"))
                .arg(argument.section(QLatin1Char('='), 0, 0));
        }
    }
    // The first unknown one, as typed; the user fixes them one by one.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return text(QT_TRANSLATE_NOOP("ProgramArguments", "неизвестный параметр «%1»"))
            .arg(typedOption(arguments, unknown.constFirst()));
    // Nothing above matched: Qt's own wording, untranslated.
    return parser.errorText();
}

} // namespace

// Each argument is decoded from the locale's 8-bit encoding, the program's name included.
QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

std::optional<int> handleProgramArguments(const QStringList& arguments)
{
    const EarlyTexts text("ProgramArguments");
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform), so -h cannot mean -h -e -l -p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // A short and a long name, so both -h and --help set it.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({help, version});
    for (const char* name : kQtOptionsWithValue) {
        // A value name makes the parser take the next argument as the option's value rather than
        // as a positional one.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtSwitches) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // A refusal comes before everything else, so -h together with an unknown option prints the
    // error, not the help.
    if (!parser.parse(arguments))
        return usageError(text, parseProblem(text, parser, arguments));
    // Anything left that is not an option, such as a file name, is refused with status 2.
    if (!parser.positionalArguments().isEmpty())
        return usageError(text,
                          text(QT_TRANSLATE_NOOP("ProgramArguments",
                                                 "лишний аргумент «%1»: программа не принимает ни "
                                                 "файлов, ни других аргументов"))
                              .arg(parser.positionalArguments().constFirst()));
    // Help is checked first, so -h -v prints only the help.
    if (parser.isSet(help)) {
        print(stdout, text(kHelp));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("albarium %1\n").arg(QStringLiteral(ALBARIUM_VERSION)));
        return 0;
    }
    // No exit status: the caller goes on to make the application object, which reads Qt's options
    // from argv itself.
    return std::nullopt;
}

} // namespace albarium
