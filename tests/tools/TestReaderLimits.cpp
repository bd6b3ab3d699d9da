#include "AppError.h"
#include "TestSupport.h"
#include "access/AccessReaderProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace albarium;
using namespace albarium::tools;
using testsupport::testData;

// The reader process's limits on memory and data, reached on their own: the reader is ended
// and the file refused as damaged, naming it. (Its silence is in TestImportAccess.)
class TestReaderLimits : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The fixture with MEMO-7 (disc 7's comment) made of copies of its first LVAL row, each on
    // a page of its own appended to the file and pointing to the next; the last points to the
    // memo's own second row.
    static void writeLongMemoFile(const QString& path, int copies)
    {
        constexpr qsizetype page = 4096;
        constexpr qsizetype field = 159209; // MEMO-7's length, then its first row's pointer
        constexpr qsizetype firstRow = 40 * page;
        QByteArray bytes =
            testsupport::readFile(testData(QStringLiteral("Albarium-access2000.mdb")));
        QCOMPARE(bytes.mid(field, 8), QByteArray("\x6c\x17\0\0\0\x28\0\0", 8));
        const quint32 first = quint32(bytes.size() / page);
        const QByteArray lval = bytes.mid(firstRow, page);
        // Row 0 of the page runs from its offset to the end of the page: the pointer to the
        // next row, then 4072 bytes of text.
        const qsizetype rowStart = qFromLittleEndian<quint16>(lval.constData() + 14) & 0x1fff;
        QCOMPARE(page - rowStart, qsizetype(4 + 4072));
        for (int k = 0; k < copies; ++k) {
            QByteArray copy = lval;
            const quint32 next = k + 1 < copies ? (first + quint32(k) + 1) << 8 : 41u << 8;
            qToLittleEndian<quint32>(next, copy.data() + rowStart);
            bytes += copy;
        }
        qToLittleEndian<quint32>(quint32(copies) * 4072 + 1924, bytes.data() + field);
        qToLittleEndian<quint32>(first << 8, bytes.data() + field + 4);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    static QString failureOf(const QString& path, const AccessReaderProcess::Limits& limits)
    {
        try {
            AccessReaderProcess reader(QStringLiteral(ALBARIUM_TOOL), path, limits);
            for (std::size_t t = 0; t < 3; ++t)
                reader.readTable([](const AccessReaderProcess::Cells&) {});
            reader.finish();
        } catch (const AppError& error) {
            return error.message();
        }
        return QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A memo of about 60 MiB (MEMO-7's first LVAL row, copied into a chain of 15,000 pages): a
    // file the reader can read, but not in 128 MiB.
    void memoryLimitEndsTheReader()
    {
        const QString path = m_dir.filePath(QStringLiteral("Albarium.mdb"));
        writeLongMemoFile(path, 15000);
        AccessReaderProcess::Limits limits =
            AccessReaderProcess::Limits::forFileOfSize(QFileInfo(path).size());
        limits.memoryBytes = 128 * 1024 * 1024;
        const QString failure = failureOf(path, limits);
        QVERIFY2(failure.startsWith(QStringLiteral("Файл «%1» повреждён или не является "
                                                   "каталогом Microsoft Access: таблица Discana, "
                                                   "строка 6.")
                                        .arg(path)),
                 qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("Чтение файла заняло больше 128 МиБ памяти.")),
                 qPrintable(failure));
    }

    void dataLimitEndsTheReader()
    {
        const QString path = testData(QStringLiteral("Albarium-access2000.mdb"));
        AccessReaderProcess::Limits limits =
            AccessReaderProcess::Limits::forFileOfSize(QFileInfo(path).size());
        limits.dataBytes = 3000;
        const QString failure = failureOf(path, limits);
        QVERIFY2(failure.startsWith(QStringLiteral("Файл «%1» повреждён").arg(path)),
                 qPrintable(failure));
        QVERIFY2(failure.contains(
                     QStringLiteral("Из файла прочитано больше данных, чем он может хранить.")),
                 qPrintable(failure));
    }

    // Within the limits for the file, the same reader gives every row.
    void limitsOfTheFileLetEveryRowThrough()
    {
        const QString path = testData(QStringLiteral("Albarium-access2000.mdb"));
        AccessReaderProcess reader(
            QStringLiteral(ALBARIUM_TOOL), path,
            AccessReaderProcess::Limits::forFileOfSize(QFileInfo(path).size()));
        QList<qint64> rows;
        for (int t = 0; t < 3; ++t)
            rows.append(reader.readTable([](const AccessReaderProcess::Cells&) {}));
        reader.finish();
        QCOMPARE(rows, (QList<qint64>{6, 5, 12}));
        QCOMPARE(reader.facts().at(2).lastAutoNumber, 14);
    }
};

QTEST_GUILESS_MAIN(TestReaderLimits)
#include "TestReaderLimits.moc"
