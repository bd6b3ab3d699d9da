/*
 * Reads, edits and writes a settings file in the text format of the Windows registry editor,
 * limited to keys under HKEY_CURRENT_USER. parse() turns UTF-8 or UTF-16 text into keys and typed
 * values and throws on any line it does not understand, naming the file and line; serialize()
 * writes them again as UTF-8 in the same syntax. RegistryStore loads the file with a size limit
 * and saves it through a temporary file with owner-only rights. Its Lock keeps writers apart
 * through a separate lock file with a bounded wait. Key and value names compare case-insensitively
 * throughout.
 */
#include "RegistryFile.h"

#include "InputFile.h"
#include "VelmoraRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <optional>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace albarium {

namespace {

// parse() accepts this first line only when it matches exactly after trailing blanks are trimmed;
// serialize() writes it first.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
// The only root allowed; parsed key paths get their first part respelled to this form.
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// Another writer holds the lock for milliseconds; one that keeps it this long has hung.
constexpr int kLockWaitMs = 20000;

// Does nothing: the signal's arrival alone is what makes a blocked flock() return EINTR.
void interruptLockWait(int) {}

// Interrupts this thread's blocking flock() once the wait is over: a timer aimed at the
// thread, whose signal has a handler without SA_RESTART. It keeps firing afterwards, so a
// signal that came just before the call cannot leave the wait unbounded.
class LockWaitAlarm
{
public:
    explicit LockWaitAlarm(int timeoutMs)
    {
        // Installed once per process on first use; sa_flags stays zero, so SA_RESTART is not set
        // and an interrupted flock() is not resumed.
        static const int signal = [] {
            const int number = SIGRTMIN + 4;
            struct sigaction action = {};
            action.sa_handler = interruptLockWait;
            sigemptyset(&action.sa_mask);
            ::sigaction(number, &action, nullptr);
            return number;
        }();
        // SIGEV_THREAD_ID sends the signal to the constructing thread, the one that will block in
        // flock(), rather than to any thread of the process.
        struct sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal;
        event._sigev_un._tid = ::gettid(); // glibc 2.36 has no sigev_notify_thread_id yet
        // If no timer can be made the alarm stays unarmed, and the Lock then refuses to wait at
        // all.
        if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        // With 20000 ms this is 20 s and 0 ns for the first expiry; after that the timer repeats
        // every 20 ms until deleted.
        struct itimerspec when = {};
        when.it_value.tv_sec = timeoutMs / 1000;
        when.it_value.tv_nsec = long(timeoutMs % 1000) * 1000000L;
        when.it_interval.tv_nsec = 20L * 1000000L;
        // A timer that was created but could not be set is deleted here, since the destructor
        // deletes only armed ones.
        m_armed = ::timer_settime(m_timer, 0, &when, nullptr) == 0;
        if (!m_armed)
            ::timer_delete(m_timer);
    }
    ~LockWaitAlarm()
    {
        if (m_armed)
            ::timer_delete(m_timer);
    }
    LockWaitAlarm(const LockWaitAlarm&) = delete;
    LockWaitAlarm& operator=(const LockWaitAlarm&) = delete;

    bool armed() const { return m_armed; }

private:
    timer_t m_timer = {};
    bool m_armed = false;
};

// The registry editor keeps its hex lines within this width.
constexpr int kHexLineWidth = 77;

// Throws RegistryFileDamaged with the file's path in native separators, the 1-based line number
// and what is wrong; it never returns, so callers need no code after it.
[[noreturn]] void damaged(const QString& fileName, int line, const QString& what)
{
    throw RegistryFileDamaged(
        QCoreApplication::translate(
            "RegistryFile",
            "Файл настроек «%1» повреждён в строке %2: %3. Исправьте или удалите его.")
            .arg(QDir::toNativeSeparators(fileName))
            .arg(line)
            .arg(what));
}

[[noreturn]] void tooLarge(const QString& fileName)
{
    throw RegistryFileDamaged(
        QCoreApplication::translate(
            "RegistryFile", "Файл настроек «%1» повреждён: он больше %2 байт, намного больше, чем "
                            "нужно настройкам. Исправьте или удалите его.")
            .arg(QDir::toNativeSeparators(fileName))
            .arg(RegistryStore::kMaxFileBytes));
}

// failureText is the message for the user; reason carries the path and the system's text.
[[noreturn]] void ioFailure(const QString& failureText, const QString& reason)
{
    // The user is shown the registry's own text; the cause goes to the log.
    qWarning("%s: %s", qPrintable(failureText), qPrintable(reason));
    throw RegistryError(failureText, reason);
}

// Registry key and value names match regardless of case, so every lookup and duplicate check here
// goes through this.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Characters a quoted line cannot hold without an editor or a reader mangling them.
bool isLineBreakOrControl(char16_t c)
{
    return (c < 0x20 && c != u'\t') || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Key path parts pass false, so a tab is refused there; value names and REG_SZ text pass true.
bool hasNoControls(QStringView text, bool allowTab)
{
    for (const QChar c : text) {
        if (isLineBreakOrControl(c.unicode()) || (!allowTab && c == u'\t'))
            return false;
    }
    return true;
}

// Escapes only backslash and quote, the two escapes readQuoted() accepts, so the two undo each
// other: the text a"b is written as "a\"b".
QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// Encodes as little-endian UTF-16 code units followed by a two-byte zero terminator, the layout
// quotableText() expects back: "A" becomes 41 00 00 00.
QByteArray utf16Bytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += char(unit & 0xff);
        bytes += char(unit >> 8);
    }
    bytes += '\0';
    bytes += '\0';
    return bytes;
}

// The text a REG_SZ can be written as between quotes, or nothing when it needs hex(1).
std::optional<QString> quotableText(const QByteArray& data)
{
    // Needs whole code units and at least the terminator; odd or shorter data is left to the hex
    // form.
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // Units before the final terminator: the four bytes 41 00 00 00 give one unit, and 00 00 alone
    // gives the empty text.
    const qsizetype units = data.size() / 2 - 1;
    if (qFromLittleEndian<quint16>(bytes + units * 2) != 0)
        return std::nullopt;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(bytes + i * 2);
        // An embedded zero would be lost when read back as quoted text, so such data stays hex.
        if (unit == 0)
            return std::nullopt;
        text[i] = QChar(unit);
    }
    // Lone surrogates, and line breaks or controls other than tab, cannot survive a quoted line.
    if (!QStringView(text).isValidUtf16() || !hasNoControls(text, true))
        return std::nullopt;
    return text;
}

// Reads a quoted text starting at pos (on the opening quote); leaves pos after the closing
// quote. Only \\ and \" are escapes, as the registry editor writes them.
QString readQuoted(const QString& line, qsizetype& pos, const QString& fileName, int lineNo)
{
    // Precondition: pos is on the opening quote, which the loop's first increment skips.
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            // A backslash at the very end of the line leaves the text unclosed.
            if (pos + 1 >= line.size())
                break;
            const QChar next = line.at(++pos);
            if (next != u'\\' && next != u'"')
                damaged(
                    fileName, lineNo,
                    QCoreApplication::translate(
                        "RegistryFile", "неизвестная последовательность «\\%1» в тексте в кавычках")
                        .arg(next));
            out += next;
            continue;
        }
        out += c;
    }
    damaged(fileName, lineNo,
            QCoreApplication::translate("RegistryFile", "текст в кавычках не закрыт"));
}

void skipBlanks(const QString& line, qsizetype& pos)
{
    while (pos < line.size() && (line.at(pos) == u' ' || line.at(pos) == u'\t'))
        ++pos;
}

// Accepts 1 to 8 hex digits in either case, so the result always fits in 32 bits: FFFFFFFF gives
// 4294967295.
bool parseHexNumber(QStringView digits, quint32& out)
{
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    out = 0;
    for (const QChar c : digits) {
        const int digit = QStringView(u"0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return false;
        out = out * 16 + quint32(digit);
    }
    return true;
}

QByteArray parseHexBytes(QStringView list, const QString& fileName, int lineNo)
{
    QByteArray bytes;
    // A blank list, as after "hex:" with nothing following, is an empty value rather than damage.
    if (list.trimmed().isEmpty())
        return bytes;
    for (const QStringView token : list.split(u',')) {
        const QStringView digits = token.trimmed();
        quint32 byte = 0;
        // Each byte is exactly two digits, so a trailing comma (an empty token) or a single digit
        // such as 7 is refused.
        if (digits.size() != 2 || !parseHexNumber(digits, byte))
            damaged(fileName, lineNo,
                    QCoreApplication::translate("RegistryFile", "«%1» — не шестнадцатеричный байт")
                        .arg(digits));
        bytes += char(byte);
    }
    return bytes;
}

// Writes the bytes as comma-separated two-digit hex after head, starting a continuation line with
// a backslash and two spaces whenever the next token would take the line beyond kHexLineWidth.
QString hexLines(const QString& head, const QByteArray& data)
{
    QString out = head;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString token = QString::number(uchar(data.at(i)), 16).rightJustified(2, u'0');
        if (i + 1 < data.size())
            token += u',';
        if (i > 0 && out.size() - lineStart + token.size() > kHexLineWidth) {
            out += QStringLiteral("\\\n  ");
            // The new line's width is counted from its two-space indent.
            lineStart = out.size() - 2;
        }
        out += token;
    }
    return out;
}

QString valueLine(const RegistryFileValue& value)
{
    // The default value has an empty name and is written as @.
    const QString head = (value.name.isEmpty() ? QStringLiteral("@") : quote(value.name)) + u'=';
    // A REG_SZ whose bytes cannot be written between quotes falls through to the hex(…) form
    // below.
    if (value.type == REG_SZ) {
        if (const std::optional<QString> text = quotableText(value.data))
            return head + quote(*text);
    }
    // A dword is written as eight lowercase hex digits, e.g. 2048 as dword:00000800; data of any
    // other length goes out as hex.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const quint32 number = qFromLittleEndian<quint32>(value.data.constData());
        return head + QStringLiteral("dword:") +
               QString::number(number, 16).rightJustified(8, u'0');
    }
    if (value.type == REG_BINARY)
        return hexLines(head + QStringLiteral("hex:"), value.data);
    // The type number is written in hex, so type 11 becomes hex(b):, which parse() reads back
    // through parseHexNumber().
    return hexLines(head + QStringLiteral("hex(%1):").arg(value.type, 0, 16), value.data);
}

QStringList splitKeyPath(const QString& path)
{
    // No filtering: an empty part from a doubled or trailing backslash stays and is caught by
    // isValidKeyPath().
    return path.split(u'\\');
}

// Splits the file into lines of text, UTF-8 as written here, or UTF-16 as the registry
// editor of Windows exports it.
QStringList textLines(const QByteArray& bytes, const QString& fileName)
{
    QStringList lines;
    // A leading FF FE byte-order mark selects UTF-16LE; anything else is read as UTF-8, with or
    // without its own mark.
    if (bytes.startsWith("\xff\xfe")) {
        // The file's own mark is cut off above; a U+FEFF after it is the text's.
        QStringDecoder decoder(QStringDecoder::Utf16LE,
                               QStringDecoder::Flag::Stateless |
                                   QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder(bytes.mid(2));
        if (decoder.hasError())
            damaged(fileName, 1,
                    QCoreApplication::translate("RegistryFile", "текст — не правильный UTF-16"));
        lines = text.split(u'\n');
    } else {
        // An optional three-byte UTF-8 mark is dropped before splitting.
        const QByteArray body = bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes;
        const QList<QByteArray> rawLines = body.split('\n');
        lines.reserve(rawLines.size());
        for (qsizetype i = 0; i < rawLines.size(); ++i) {
            // Each line is decoded on its own, so an invalid byte is reported at the line that
            // holds it; ConvertInitialBom keeps a U+FEFF at the start of a later line as text.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless |
                                       QStringDecoder::Flag::ConvertInitialBom);
            lines.append(decoder(rawLines.at(i)));
            if (decoder.hasError())
                damaged(fileName, int(i + 1),
                        QCoreApplication::translate("RegistryFile", "текст — не правильный UTF-8"));
        }
    }
    for (QString& line : lines) {
        // Files with CRLF line ends lose the CR here, whichever encoding they use.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Only trailing whitespace goes; a line that starts with blanks keeps them and so fails the key
// and value checks in parse().
QString rightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

// Linear search by case-insensitive name; returns a pointer into values, or nullptr when absent.
const RegistryFileValue* RegistryFileKey::value(const QString& name) const
{
    for (const RegistryFileValue& v : values) {
        if (sameName(v.name, name))
            return &v;
    }
    return nullptr;
}

// Replaces type and data of a value matched case-insensitively, or appends a new one at the end,
// so the written order is kept.
void RegistryFileKey::setValue(const RegistryFileValue& value)
{
    for (RegistryFileValue& v : values) {
        if (sameName(v.name, value.name)) {
            // The registry keeps the name as it was first written.
            v.type = value.type;
            v.data = value.data;
            return;
        }
    }
    values.append(value);
}

bool RegistryFile::isValidKeyPath(const QString& path)
{
    // split() always yields at least one part, so first() has an element even for an empty path.
    const QStringList parts = splitKeyPath(path);
    if (!sameName(parts.first(), kRoot))
        return false;
    for (const QString& part : parts) {
        // Empty parts mean a leading, trailing or doubled backslash; tabs and controls are refused
        // in any part. HKEY_CURRENT_USER alone is valid.
        if (part.isEmpty() || !hasNoControls(part, false))
            return false;
    }
    return true;
}

bool RegistryFile::isValidValueName(const QString& name)
{
    // An empty name passes: it is the default value, written as @.
    return hasNoControls(name, true) && QStringView(name).isValidUtf16();
}

const RegistryFileKey* RegistryFile::key(const QString& path) const
{
    for (const RegistryFileKey& k : m_keys) {
        if (sameName(k.path, path))
            return &k;
    }
    return nullptr;
}

RegistryFileKey* RegistryFile::findKey(const QString& path)
{
    // Shares key()'s lookup and drops const, which holds since *this is non-const here.
    return const_cast<RegistryFileKey*>(std::as_const(*this).key(path));
}

bool RegistryFile::keyExists(const QString& path) const
{
    // The root counts as existing even when no key is stored.
    if (sameName(path, kRoot))
        return true;
    // A key also exists when only keys below it are stored; the appended backslash keeps ...\Foo
    // from matching ...\FooBar.
    const QString prefix = path + u'\\';
    for (const RegistryFileKey& k : m_keys) {
        if (sameName(k.path, path) || k.path.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

RegistryFileKey& RegistryFile::createKey(const QString& path)
{
    // Returns the existing key of that name, in any case, instead of adding a duplicate; the
    // reference points into m_keys.
    if (RegistryFileKey* existing = findKey(path))
        return *existing;
    m_keys.append(RegistryFileKey{path, {}});
    return m_keys.last();
}

// Any line it cannot understand throws RegistryFileDamaged naming that line; only a file that
// parses whole is returned.
RegistryFile RegistryFile::parse(const QByteArray& bytes, const QString& fileName)
{
    const QStringList lines = textLines(bytes, fileName);
    if (lines.isEmpty() || rightTrimmed(lines.first()) != kHeader)
        damaged(
            fileName, 1,
            QCoreApplication::translate("RegistryFile", "первая строка — не «%1»").arg(kHeader));

    RegistryFile file;
    RegistryFileKey* current = nullptr;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const int lineNo = int(index + 1);
        const QString line = rightTrimmed(lines.at(index));
        if (line.trimmed().isEmpty())
            continue;

        if (line.startsWith(u'[')) {
            // line.size() < 3 refuses "[]", which has no path.
            if (!line.endsWith(u']') || line.size() < 3)
                damaged(fileName, lineNo,
                        QCoreApplication::translate("RegistryFile",
                                                    "строка ключа должна кончаться на «]»"));
            QString path = line.mid(1, line.size() - 2);
            // A [-...] line deletes a key in the editor's syntax, which this file does not allow.
            if (path.startsWith(u'-'))
                damaged(fileName, lineNo,
                        QCoreApplication::translate("RegistryFile", "удалять ключ здесь нельзя"));
            if (!isValidKeyPath(path))
                damaged(fileName, lineNo,
                        QCoreApplication::translate("RegistryFile", "«%1» — не ключ внутри %2")
                            .arg(path, kRoot));
            // isValidKeyPath() matched the root ignoring case; this respells it, so
            // [hkey_current_user\Software] is stored as HKEY_CURRENT_USER\Software.
            path.replace(0, kRoot.size(), kRoot);
            // findKey() ignores case, so two spellings of one key are caught as a duplicate.
            if (file.findKey(path))
                damaged(fileName, lineNo,
                        QCoreApplication::translate("RegistryFile", "ключ «%1» записан дважды")
                            .arg(path));
            file.m_keys.append(RegistryFileKey{path, {}});
            // Later value lines belong to this key until the next key line.
            current = &file.m_keys.last();
            continue;
        }

        if (!line.startsWith(u'"') && !line.startsWith(u'@'))
            damaged(fileName, lineNo,
                    QCoreApplication::translate("RegistryFile", "строка — ни ключ, ни значение"));
        if (!current)
            damaged(
                fileName, lineNo,
                QCoreApplication::translate("RegistryFile", "значение стоит раньше всех ключей"));

        RegistryFileValue value;
        qsizetype pos = 0;
        // @ stands for the default value, whose name stays empty.
        if (line.startsWith(u'@'))
            pos = 1;
        else
            value.name = readQuoted(line, pos, fileName, lineNo);
        skipBlanks(line, pos);
        if (pos >= line.size() || line.at(pos) != u'=')
            damaged(fileName, lineNo,
                    QCoreApplication::translate("RegistryFile", "после имени значения нет «=»"));
        ++pos;
        skipBlanks(line, pos);
        // pos is left at the start of data, so readQuoted() below works on line from the same
        // position.
        const QStringView data = QStringView(line).mid(pos);

        if (data.startsWith(u'"')) {
            const QString text = readQuoted(line, pos, fileName, lineNo);
            skipBlanks(line, pos);
            if (pos != line.size())
                damaged(fileName, lineNo,
                        QCoreApplication::translate("RegistryFile",
                                                    "лишний текст после текста в кавычках"));
            value.type = REG_SZ;
            // Stored as REG_SZ bytes with a terminator, the form valueLine() turns back into
            // quoted text.
            value.data = utf16Bytes(text);
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            quint32 number = 0;
            if (!parseHexNumber(data.mid(6), number))
                damaged(fileName, lineNo,
                        QCoreApplication::translate(
                            "RegistryFile", "для dword нужно от 1 до 8 шестнадцатеричных цифр"));
            value.type = REG_DWORD;
            value.data.resize(4);
            qToLittleEndian(number, value.data.data());
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // Without a colon, form is the whole rest of the line, so the type is checked before
            // the missing colon is reported.
            const qsizetype colon = data.indexOf(u':');
            const QStringView form = colon < 0 ? data : data.left(colon);
            quint32 type = REG_BINARY;
            // Plain hex is REG_BINARY; anything else must be hex(N) with N in hex digits, so
            // hex(7) gives type 7 and hex(b) type 11.
            if (form.size() != 3) {
                if (!form.startsWith(QLatin1String("hex("), Qt::CaseInsensitive) ||
                    !form.endsWith(u')') || !parseHexNumber(form.mid(4, form.size() - 5), type))
                    damaged(fileName, lineNo,
                            QCoreApplication::translate("RegistryFile", "«%1» — не вид значения")
                                .arg(form));
            }
            if (colon < 0)
                damaged(
                    fileName, lineNo,
                    QCoreApplication::translate("RegistryFile", "после «%1» нет «:»").arg(form));
            // Long hex data goes on over lines that end with a backslash.
            QString list = data.mid(colon + 1).toString();
            // Each continuation line is trimmed and appended; index advances too, so the outer
            // loop skips these lines, while errors keep naming the first one.
            while (list.endsWith(u'\\')) {
                list.chop(1);
                if (++index >= lines.size())
                    damaged(fileName, lineNo,
                            QCoreApplication::translate(
                                "RegistryFile",
                                "шестнадцатеричные данные кончаются на «\\» в конце файла"));
                list += lines.at(index).trimmed();
            }
            value.type = type;
            value.data = parseHexBytes(list, fileName, lineNo);
        } else if (data == u'-') {
            damaged(fileName, lineNo,
                    QCoreApplication::translate("RegistryFile", "удалять значение здесь нельзя"));
        } else {
            damaged(fileName, lineNo,
                    QCoreApplication::translate(
                        "RegistryFile", "значение — ни текст в кавычках, ни dword, ни hex"));
        }
        // Duplicates are matched ignoring case, so "A" and "a" in one key are refused.
        if (current->value(value.name))
            damaged(fileName, lineNo,
                    QCoreApplication::translate("RegistryFile",
                                                "значение «%1» записано в своём ключе дважды")
                        .arg(value.name));
        current->values.append(value);
    }
    return file;
}

QByteArray RegistryFile::serialize() const
{
    // A blank line follows the header and each key, and values keep their stored order; the text
    // is UTF-8 without a byte-order mark and with LF line ends, which textLines() reads back.
    QString text = kHeader + QStringLiteral("\n\n");
    for (const RegistryFileKey& k : m_keys) {
        text += u'[' + k.path + QStringLiteral("]\n");
        for (const RegistryFileValue& v : k.values)
            text += valueLine(v) + u'\n';
        text += u'\n';
    }
    return text.toUtf8();
}

RegistryStore::RegistryStore(QString fileName) : m_fileName(std::move(fileName)) {}

RegistryFile RegistryStore::load(const QString& failureText) const
{
    // A named pipe or a device under the settings file's name must not keep the program
    // waiting, and a huge file must not hold start-up for seconds: both are refused, in
    // words that name the file.
    InputFile file(m_fileName);
    // A missing file means no settings yet: an empty RegistryFile with no keys.
    if (file.kind() == PathKind::Missing)
        return {};
    if (file.kind() == PathKind::Unreadable)
        ioFailure(failureText, QStringLiteral("%1: %2").arg(m_fileName, file.errorString()));
    // A path that exists but was not opened is refused with a message naming what it is instead.
    if (!file.isOpen())
        throw RegistryFileDamaged(
            QCoreApplication::translate(
                "RegistryFile", "«%1» — %2, а не файл настроек. Переместите это в другое место, "
                                "чтобы настройки можно было сохранить.")
                .arg(QDir::toNativeSeparators(m_fileName), fileKindName(file.kind())));
    // Reading one byte past the limit tells a file exactly at kMaxFileBytes from a larger one
    // without reading all of it.
    const QByteArray bytes = file.read(RegistryStore::kMaxFileBytes + 1);
    if (!file.errorString().isEmpty())
        ioFailure(failureText, QStringLiteral("%1: %2").arg(m_fileName, file.errorString()));
    if (bytes.size() > RegistryStore::kMaxFileBytes)
        tooLarge(m_fileName);
    return RegistryFile::parse(bytes, m_fileName);
}

QString RegistryStore::preparedLockName(const RegistryStore& store, const QString& failureText)
{
    // The settings folder is private: created for the owner alone, level by level.
    const QString folder = QFileInfo(store.m_fileName).absolutePath();
    QStringList missing;
    // Walks up from the folder, prepending each level that does not exist, so missing lists them
    // outermost first; reaching the root ends the walk.
    for (QDir dir(folder); !dir.exists(); dir.setPath(QFileInfo(dir.path()).absolutePath())) {
        missing.prepend(dir.path());
        if (dir.isRoot())
            break;
    }
    for (const QString& path : std::as_const(missing)) {
        // A mkdir that fails but finds a folder there, as when another process made it meanwhile,
        // is accepted.
        if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            !QFileInfo(path).isDir())
            ioFailure(failureText,
                      QCoreApplication::translate("RegistryFile", "%1: папку не удаётся создать")
                          .arg(path));
    }
    // The lock sits beside the settings file: a file named x gives x.lock.
    return store.m_fileName + QStringLiteral(".lock");
}

// Blocks until it holds an exclusive flock() on the lock file or throws after about kLockWaitMs;
// on success m_fd keeps the lock until the destructor.
RegistryStore::Lock::Lock(const RegistryStore& store, const QString& failureText)
    : m_path(preparedLockName(store, failureText))
{
    const QByteArray path = QFile::encodeName(m_path);
    const auto fail = [&](const char* reason) {
        ioFailure(failureText, QStringLiteral("%1: %2").arg(
                                   m_path, QCoreApplication::translate("RegistryFile", reason)));
    };
    // Deadline and alarm share kLockWaitMs, and the alarm starts after the deadline, so the EINTR
    // it causes finds the deadline expired.
    const QDeadlineTimer deadline(kLockWaitMs);
    const LockWaitAlarm alarm(kLockWaitMs);
    // Without an alarm flock() could block for good, so the lock is refused instead.
    if (!alarm.armed())
        fail(QT_TRANSLATE_NOOP("RegistryFile", "ждать блокировку не удаётся"));
    for (;;) {
        // O_NOFOLLOW refuses a symbolic link in the lock's place and the file is created
        // owner-only; it is opened anew on each pass, since the previous holder removes it.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            fail(QT_TRANSLATE_NOOP("RegistryFile", "файл блокировки не удаётся создать"));
        // Waiting in the kernel's queue rather than polling: a poller can be shut out for
        // good by another program that writes its settings in a loop.
        if (::flock(fd, LOCK_EX) == 0) {
            // The holder before us removes the file as it lets go; a lock on a removed
            // file shuts nobody out, so it only counts while the name still leads to it.
            struct stat held = {};
            struct stat named = {};
            if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_fd = fd;
                return;
            }
            ::close(fd);
            // The name now leads to a newer file or to none; retry unless the wait is over.
            if (deadline.hasExpired())
                fail(QT_TRANSLATE_NOOP("RegistryFile", "блокировку держит другой процесс"));
            continue;
        }
        // errno is saved before close() can change it.
        const int error = errno;
        ::close(fd);
        // EINTR comes from the alarm or another signal and leads to a retry until the deadline;
        // any other error fails at once.
        if (error != EINTR)
            fail(QT_TRANSLATE_NOOP("RegistryFile", "файл блокировки не удаётся заблокировать"));
        if (deadline.hasExpired())
            fail(QT_TRANSLATE_NOOP("RegistryFile", "блокировку держит другой процесс"));
    }
}

RegistryStore::Lock::~Lock()
{
    // Removed while still held, so that whoever opened it meanwhile sees it is gone.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

void RegistryStore::save(const RegistryFile& content, const QString& failureText) const
{
    // QSaveFile writes to a temporary file and replaces the settings only at commit(), so a
    // failure before that leaves the old file whole.
    QSaveFile file(m_fileName);
    const auto fail = [&] {
        ioFailure(failureText, QStringLiteral("%1: %2").arg(m_fileName, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // Only the owner may read the settings, whatever the umask says.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        ioFailure(failureText,
                  QCoreApplication::translate("RegistryFile", "%1: права доступа не удаётся задать")
                      .arg(m_fileName));
    const QByteArray bytes = content.serialize();
    // Never write what the next start would refuse to read.
    if (bytes.size() > RegistryStore::kMaxFileBytes)
        ioFailure(failureText, QCoreApplication::translate("RegistryFile",
                                                           "%1: настройки стали бы больше %2 байт")
                                   .arg(m_fileName)
                                   .arg(RegistryStore::kMaxFileBytes));
    // A short write or failed flush reports QSaveFile's own error text.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail();
    // fsync before commit makes the content durable before the rename makes it current.
    if (::fsync(file.handle()) != 0)
        ioFailure(failureText, QCoreApplication::translate("RegistryFile",
                                                           "%1: данные не удаётся записать на диск")
                                   .arg(m_fileName));
    // A failed commit leaves the old settings file in place.
    if (!file.commit())
        fail();
    // The new name should survive a power cut as well as the content.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_fileName).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder is best effort: if it cannot be opened, the save still counts as done.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace albarium
