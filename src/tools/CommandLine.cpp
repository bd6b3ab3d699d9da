/*
 * Declares one albarium-db subcommand's arguments and options, then renders and parses them from
 * that one list. The builder methods append to m_arguments and m_options. synopsis() and
 * helpText() turn these into text, and parse() hands them to a QCommandLineParser. parse() then
 * checks, in this order, for repeated options, --help, surplus or missing arguments, empty values
 * and address problems before it stores anything. value(), isSet(), optionValue() and intValue()
 * read what parse() stored, and parse() clears all of it first, so a failed parse leaves them
 * empty.
 */
#include "CommandLine.h"

#include "Commands.h"
#include "Engine.h"

#include <QCoreApplication>
#include <algorithm>

namespace albarium::tools {

namespace {

// For name "sample" with value name "N" this gives "--sample N"; an empty value name gives just
// the switch, e.g. "--register".
QString optionLabel(const QString& name, const QString& valueName)
{
    QString label = QStringLiteral("--") + name;
    if (!valueName.isEmpty())
        label += QLatin1Char(' ') + valueName;
    return label;
}

// Pads the first column to the widest entry plus three spaces, after a two-space indent. For
// example, with "PATH" and "CATALOGUE" (9 characters), both are padded to 12, so every description
// starts 14 characters in.
QString twoColumns(const QList<QPair<QString, QString>>& rows)
{
    qsizetype width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    QString text;
    for (const auto& row : rows)
        text += QStringLiteral("  ") + row.first.leftJustified(width + 3) + row.second +
                QLatin1Char('\n');
    return text;
}

// Built afresh each time; parse() declares it and helpText() reads its description, so both agree.
QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, helpDescription());
}

} // namespace

QString usageLine(const QString& synopsis)
{
    return QCoreApplication::translate("CommandLine", "Использование: albarium-db %1")
        .arg(synopsis);
}

QString moreHelpLine(const QString& command)
{
    const QString help = command.isEmpty() ? QStringLiteral("albarium-db --help")
                                           : QStringLiteral("albarium-db %1 --help").arg(command);
    return QCoreApplication::translate("CommandLine", "Подробнее: «%1».").arg(help);
}

QString helpDescription()
{
    return QCoreApplication::translate("CommandLine", "показать эту справку и выйти");
}

QString versionDescription()
{
    return QCoreApplication::translate("CommandLine", "показать версию и выйти");
}

QString exitStatusLine()
{
    return QCoreApplication::translate("CommandLine",
                                       "Код выхода: 0 — сделано, 1 — ошибка, 2 — неверный вызов.");
}

QString repeatedOptionMessage(const QString& option)
{
    return QCoreApplication::translate("CommandLine", "--%1 указан больше одного раза").arg(option);
}

// Counts each declared option's appearances under any of its names, so "-h --help" counts as two.
// The name returned is the option's last one, e.g. "help".
QString repeatedOption(const QCommandLineParser& parser, const QList<QCommandLineOption>& options)
{
    const QStringList found = parser.optionNames();
    for (const QCommandLineOption& option : options) {
        qsizetype times = 0;
        for (const QString& name : option.names())
            times += found.count(name);
        if (times > 1)
            return option.names().constLast();
    }
    return {};
}

CommandLine::CommandLine(const QString& command, const QString& summary)
    : m_command(command), m_summary(summary)
{
}

// The field order is name, description, valueName, optional, text.
CommandLine& CommandLine::argument(const QString& name, const QString& description)
{
    m_arguments.append({name, description, QString(), false});
    return *this;
}

CommandLine& CommandLine::optionalArgument(const QString& name, const QString& description)
{
    m_arguments.append({name, description, QString(), true});
    return *this;
}

// text = true exempts this argument from the address check and the transport warning in parse().
CommandLine& CommandLine::textArgument(const QString& name, const QString& description)
{
    m_arguments.append({name, description, QString(), false, true});
    return *this;
}

CommandLine& CommandLine::option(const QString& name, const QString& description,
                                 const QString& valueName)
{
    m_options.append({name, description, valueName, false});
    return *this;
}

// For backup this gives "backup CATALOGUE [TARGET] [--if-changed]".
QString CommandLine::synopsis() const
{
    QStringList parts{m_command};
    for (const Described& argument : m_arguments)
        parts.append(argument.optional ? QLatin1Char('[') + argument.name + QLatin1Char(']')
                                       : argument.name);
    for (const Described& option : m_options)
        parts.append(QLatin1Char('[') + optionLabel(option.name, option.valueName) +
                     QLatin1Char(']'));
    return parts.join(QLatin1Char(' '));
}

QString CommandLine::helpText() const
{
    QString text = usageLine(synopsis()) + QLatin1Char('\n') + m_summary + QLatin1Char('\n');
    if (!m_arguments.isEmpty()) {
        QList<QPair<QString, QString>> rows;
        for (const Described& argument : m_arguments)
            rows.append({argument.name, argument.description});
        text += QLatin1Char('\n') + QCoreApplication::translate("CommandLine", "Аргументы:") +
                QLatin1Char('\n') + twoColumns(rows);
    }
    // The options section always appears, because -h, --help is added last; the arguments section
    // appears only when a positional argument is declared.
    QList<QPair<QString, QString>> rows;
    for (const Described& option : m_options)
        rows.append({optionLabel(option.name, option.valueName), option.description});
    rows.append({QStringLiteral("-h, --help"), helpOption().description()});
    text += QLatin1Char('\n') + QCoreApplication::translate("CommandLine", "Параметры:") +
            QLatin1Char('\n') + twoColumns(rows);
    text += QLatin1Char('\n') + exitStatusLine() + QLatin1Char('\n');
    return text;
}

// Prints three lines to stderr and sets m_status to 2, so status() agrees with the value returned.
int CommandLine::usageError(const QString& message)
{
    printError(QStringLiteral("albarium-db %1: %2").arg(m_command, message));
    printError(usageLine(synopsis()));
    printError(moreHelpLine(m_command));
    m_status = Usage;
    return m_status;
}

bool CommandLine::parse(const QStringList& args)
{
    // Cleared first so that values from an earlier call never survive a failed one.
    m_values.clear();
    m_setOptions.clear();
    m_optionValues.clear();
    QCommandLineParser parser;
    QList<QCommandLineOption> declared{helpOption()};
    for (const Described& option : std::as_const(m_options))
        declared.append(
            option.valueName.isEmpty()
                ? QCommandLineOption(option.name, option.description)
                : QCommandLineOption(option.name, option.description, option.valueName));
    parser.addOptions(declared);
    // The parser skips its first entry, the program's name.
    if (!parser.parse(QStringList{QStringLiteral("albarium-db")} + args)) {
        // Unknown options and options missing their value end here, with the parser's own message.
        usageError(parser.errorText());
        return false;
    }
    // Checked before --help, so "--help --help" is a usage error rather than help.
    const QString repeated = repeatedOption(parser, declared);
    if (!repeated.isEmpty()) {
        usageError(repeatedOptionMessage(repeated));
        return false;
    }
    if (parser.isSet(helpOption())) {
        // Help sets status 0 but still returns false so the command does not run; chopped(1) drops
        // helpText()'s final line feed.
        printOut(helpText().chopped(1));
        m_status = Ok;
        return false;
    }
    const QStringList given = parser.positionalArguments();
    // The message names the first surplus argument, e.g. the third one when two are declared.
    if (given.size() > m_arguments.size()) {
        usageError(QCoreApplication::translate("CommandLine", "лишний аргумент «%1»")
                       .arg(given.at(m_arguments.size())));
        return false;
    }
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        // Optional arguments come last, so the first optional one not given ends the checks.
        if (i >= given.size() && m_arguments.at(i).optional)
            break;
        if (i >= given.size()) {
            usageError(QCoreApplication::translate("CommandLine", "не указан %1")
                           .arg(m_arguments.at(i).name));
            return false;
        }
        // An explicitly empty argument such as "" is refused rather than taken as absent.
        if (given.at(i).isEmpty()) {
            usageError(
                QCoreApplication::translate("CommandLine", "%1 пуст").arg(m_arguments.at(i).name));
            return false;
        }
        // A mistyped server address is never taken for a file's name: no file is made
        // under it, and its password is never stored.
        if (!m_arguments.at(i).text) {
            if (const QString problem = Engine::addressProblem(given.at(i)); !problem.isEmpty()) {
                usageError(QStringLiteral("%1: %2").arg(m_arguments.at(i).name, problem));
                return false;
            }
        }
    }
    // Once per catalogue named, before anything is sent to its server.
    for (qsizetype i = 0; i < m_arguments.size() && i < given.size(); ++i) {
        if (m_arguments.at(i).text)
            continue;
        const QString warning = Engine::forDataSource(given.at(i)).transportWarning(given.at(i));
        if (!warning.isEmpty())
            printError(
                QCoreApplication::translate("CommandLine", "albarium-db %1: предупреждение: %2")
                    .arg(m_command, warning));
    }
    // Values are kept by position; value() pairs them with m_arguments by index.
    m_values = given;
    for (const Described& option : std::as_const(m_options)) {
        // Options not given are absent from both m_setOptions and m_optionValues, so optionValue()
        // returns an empty text for them.
        if (!parser.isSet(option.name))
            continue;
        m_setOptions.append(option.name);
        m_optionValues.insert(option.name, parser.value(option.name));
    }
    m_status = Ok;
    return true;
}

QString CommandLine::value(const QString& name) const
{
    // Returns empty for an unknown name or for an optional argument not given, since the loop
    // stops at m_values.size().
    for (qsizetype i = 0; i < m_arguments.size() && i < m_values.size(); ++i) {
        if (m_arguments.at(i).name == name)
            return m_values.at(i);
    }
    return {};
}

bool CommandLine::isSet(const QString& option) const
{
    return m_setOptions.contains(option);
}

// The caller's number is left untouched when the option is unset or not a whole number. For
// example, "--sample 12" gives 12, while "--sample x" returns false and keeps any preset default.
bool CommandLine::intValue(const QString& option, int& number) const
{
    bool ok = false;
    const int parsed = m_optionValues.value(option).toInt(&ok);
    if (ok)
        number = parsed;
    return ok;
}

// The same for values beyond int's range.
bool CommandLine::intValue(const QString& option, qint64& number) const
{
    bool ok = false;
    const qint64 parsed = m_optionValues.value(option).toLongLong(&ok);
    if (ok)
        number = parsed;
    return ok;
}

} // namespace albarium::tools
