#include "ProgramArguments.h"

#include <QCommandLineParser>
#include <cstdio>

namespace albarium {

namespace {

// What QGuiApplication and QApplication take themselves; they read them from argv when
// the application object is made.
const char* const kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger", "name",    "title",
    "visual"};
const char* const kQtSwitches[] = {"reverse", "widgetcount", "testability",
                                   "nograb",  "dograb",      "sync"};

const char kHelp[] = "Usage: albarium [OPTION]...\n"
                     "Velmora-Albarium: a catalogue of compact discs and other media.\n"
                     "Opens the catalogue named in the settings, or asks for one.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help      show this help and exit\n"
                     "  -v, --version   show the version and exit\n"
                     "\n"
                     "Qt's standard options are accepted as well, for example -platform NAME,\n"
                     "-style NAME, -stylesheet FILE, -reverse, -display DISPLAY.\n"
                     "\n"
                     "The catalogue files are made and converted with albarium-db(1).\n";

void print(FILE* stream, const QString& text)
{
    fputs(text.toLocal8Bit().constData(), stream);
}

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("albarium: %1\nTry 'albarium --help' for more.\n").arg(message));
    return 2;
}

} // namespace

QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

std::optional<int> handleProgramArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform), so -h cannot mean -h -e -l -p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help and exit"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("show the version and exit"));
    parser.addOptions({help, version});
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtSwitches) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'; the program takes no file or "
                                         "other argument")
                              .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        print(stdout, QString::fromLatin1(kHelp));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("albarium %1\n").arg(QStringLiteral(ALBARIUM_VERSION)));
        return 0;
    }
    return std::nullopt;
}

} // namespace albarium
