/*
 * Implements the report-test helpers. They insert discs with SQL text built from quoted literals
 * and read a written workbook back as JSON through an external Python reader. Other helpers look
 * up cells and layout numbers in that JSON. Two guard classes set the C locale or an environment
 * variable and restore the earlier state when destroyed.
 */
#include "ReportTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <clocale>

namespace reporttest {

namespace {
// Null becomes NULL; anything else becomes a quoted string with each quote doubled, so O'Brien
// turns into 'O''Brien'. Numbers are quoted as well.
QString sqlLiteral(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
} // namespace

void addDisc(const testsupport::TempCatalogue& catalogue, const QVariant& number,
             const QVariant& name, int category)
{
    // The two-argument arg fills %1 and %2 with the literals. arg(category) then fills the lowest
    // placeholder left, %3, unquoted; Type is always 1.
    catalogue.exec(QStringLiteral("INSERT INTO Discana (Number, Name, Category, Type) "
                                  "VALUES (%1, %2, %3, 1)")
                       .arg(sqlLiteral(number), sqlLiteral(name))
                       .arg(category));
}

QJsonObject readWorkbook(const QString& path)
{
    QProcess python;
    // The interpreter and reader paths come from compile-time macros. Passing the 120000 ms limit,
    // a crash or a nonzero exit each give an error that names the path and carries the reader's
    // stderr.
    python.start(QStringLiteral(ALBARIUM_PYTHON), {QStringLiteral(ALBARIUM_REPORT_READER), path});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return {{QStringLiteral("error"),
                 QStringLiteral("reading %1 failed: %2")
                     .arg(path, QString::fromUtf8(python.readAllStandardError()))}};
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    // Output that is not a JSON object is reported with the parser's message.
    if (!document.isObject())
        return {{QStringLiteral("error"), parseError.errorString()}};
    return document.object();
}

QJsonObject cell(const QJsonObject& workbook, const QString& reference)
{
    // A missing cells object or reference yields an empty object, not an error.
    return workbook.value(QStringLiteral("cells")).toObject().value(reference).toObject();
}

QString layoutNumbersProblem(const QJsonObject& workbook)
{
    // An error left by readWorkbook is passed on as the problem.
    if (workbook.contains(QStringLiteral("error")))
        return workbook[QStringLiteral("error")].toString();
    // libxlsxwriter adds the cell padding to the 15/50/15 characters; its default margins.
    const QList<std::pair<QString, double>> expected = {
        {QStringLiteral("widths/A"), 15.7109375}, {QStringLiteral("widths/B"), 50.7109375},
        {QStringLiteral("widths/C"), 15.7109375}, {QStringLiteral("title_row_height"), 23.25},
        {QStringLiteral("margins/left"), 0.7},    {QStringLiteral("margins/right"), 0.7},
        {QStringLiteral("margins/top"), 0.75},    {QStringLiteral("margins/bottom"), 0.75},
        {QStringLiteral("margins/header"), 0.3},  {QStringLiteral("margins/footer"), 0.3}};
    QStringList wrong;
    for (const auto& [name, number] : expected) {
        // A name such as margins/left is looked up as workbook[margins][left]; a name without a
        // slash is a top-level key.
        const QStringList path = name.split(QLatin1Char('/'));
        const QJsonValue value =
            path.size() == 1 ? workbook[path[0]] : workbook[path[0]].toObject()[path[1]];
        // The comparison is exact, so a width read back as 15.71 counts as wrong. A missing value
        // is not a double and is reported with an empty reading.
        if (!value.isDouble() || value.toDouble() != number)
            wrong.append(QStringLiteral("%1 is %2, not %3")
                             .arg(name, value.toVariant().toString())
                             .arg(number));
    }
    return wrong.join(QStringLiteral("; "));
}

QStringList reportLocales()
{
    return {QStringLiteral("C.UTF-8"), QStringLiteral("ru_RU.UTF-8"),
            QStringLiteral("de_DE.UTF-8")};
}

// m_previous is declared before m_installed, so the old locale's name is copied before the second
// setlocale call can overwrite the buffer the first one returned.
ScopedCLocale::ScopedCLocale(const QByteArray& name)
    : m_previous(::setlocale(LC_ALL, nullptr)),
      m_installed(::setlocale(LC_ALL, name.constData()) != nullptr)
{
}

// Restores the copied name whether or not the new locale was installed.
ScopedCLocale::~ScopedCLocale()
{
    ::setlocale(LC_ALL, m_previous.constData());
}

QStringList folderEntries(const QString& folder)
{
    // Sorted by name and without . and .., so two listings compare equal exactly when the folder's
    // entries are the same.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The old value, and whether it was set at all, are read before any change, so an unset variable
// and one set to empty are told apart on restore. The name is stored as a pointer and must outlive
// the object.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value, bool unset)
    : m_name(name), m_previous(qgetenv(name)), m_hadPrevious(qEnvironmentVariableIsSet(name))
{
    if (unset)
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadPrevious)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
}

} // namespace reporttest
