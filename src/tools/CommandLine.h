#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace albarium::tools {

// The arguments of one albarium-db command. The usage line, `COMMAND --help` and the
// parsing all come from the same declarations, so they never disagree.
class CommandLine
{
public:
    CommandLine(const QString& command, const QString& summary);

    // Positional arguments are required, in the order declared; optional ones come last.
    CommandLine& argument(const QString& name, const QString& description);
    CommandLine& optionalArgument(const QString& name, const QString& description);
    // A positional argument that is a text to look for, never a file or an address.
    CommandLine& textArgument(const QString& name, const QString& description);
    // An option that takes a value when valueName is given, else a plain switch.
    CommandLine& option(const QString& name, const QString& description,
                        const QString& valueName = QString());

    QString command() const { return m_command; }
    QString summary() const { return m_summary; }
    // "create PATH [--sample N] [--register]"
    QString synopsis() const;
    QString helpText() const;

    // True when the command should run. Otherwise the help or a usage error has been
    // printed and status() is the exit status to return.
    bool parse(const QStringList& args);
    int status() const { return m_status; }

    // The positional argument declared under that name.
    QString value(const QString& name) const;
    bool isSet(const QString& option) const;
    // The value given to an option that takes one; empty when it is not set.
    QString optionValue(const QString& option) const { return m_optionValues.value(option); }
    // The option's value as a whole number; false when it is not one.
    bool intValue(const QString& option, int& number) const;
    bool intValue(const QString& option, qint64& number) const;

    // Prints the message and the usage line to stderr; returns the usage status.
    int usageError(const QString& message);

private:
    struct Described
    {
        QString name;
        QString description;
        QString valueName;
        bool optional = false;
        bool text = false;
    };

    QString m_command;
    QString m_summary;
    QList<Described> m_arguments;
    QList<Described> m_options;
    QStringList m_values;
    QStringList m_setOptions;
    QMap<QString, QString> m_optionValues;
    int m_status = 0;
};

// The texts both the tool's own options and each command's use.
// "Usage: albarium-db SYNOPSIS" in the user's language.
QString usageLine(const QString& synopsis);
// Where to read more: the command's help, or the tool's when command is empty.
QString moreHelpLine(const QString& command);
QString helpDescription();
QString versionDescription();
QString exitStatusLine();
QString repeatedOptionMessage(const QString& option);

// The name of an option given more than once, or an empty text. A repeated option is
// refused rather than letting the last one win silently.
QString repeatedOption(const QCommandLineParser& parser, const QList<QCommandLineOption>& options);

} // namespace albarium::tools
