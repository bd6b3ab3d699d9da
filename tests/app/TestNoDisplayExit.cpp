#include "NoDisplayExit.h"

#include <QLoggingCategory>
#include <QTest>

Q_LOGGING_CATEGORY(lcStartup, "albarium.test.startup")

namespace {

struct Delivered
{
    QtMsgType type;
    QString category;
    QString text;
};

QList<Delivered> delivered;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    delivered.append({type, QString::fromLatin1(context.category), text});
}

} // namespace

// While the application object is made, Qt's messages wait; a start that works then gets
// them all, in order, from the handler that was there before. (The fatal path ends the
// process: TestCommandLines runs the program without a display for it.)
class TestNoDisplayExit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        delivered.clear();
        m_outer = qInstallMessageHandler(capture);
    }

    void cleanup() { qInstallMessageHandler(m_outer); }

    void heldMessagesReachThePreviousHandler()
    {
        albarium::NoDisplayExit noDisplay;
        qCWarning(lcStartup) << "first";
        qInfo("second");
        QVERIFY(delivered.isEmpty());

        noDisplay.release();
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(delivered.at(0).type, QtWarningMsg);
        QCOMPARE(delivered.at(0).category, QStringLiteral("albarium.test.startup"));
        QCOMPARE(delivered.at(0).text, QStringLiteral("first"));
        QCOMPARE(delivered.at(1).type, QtInfoMsg);
        QCOMPARE(delivered.at(1).text, QStringLiteral("second"));

        // After release the previous handler is back and sees messages at once.
        qWarning("third");
        QCOMPARE(delivered.size(), 3);
        QCOMPARE(delivered.at(2).text, QStringLiteral("third"));
    }

    void endOfScopeReleasesToo()
    {
        {
            albarium::NoDisplayExit noDisplay;
            qWarning("held");
            QVERIFY(delivered.isEmpty());
        }
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(delivered.at(0).text, QStringLiteral("held"));
        qWarning("direct");
        QCOMPARE(delivered.size(), 2);
    }

private:
    QtMessageHandler m_outer = nullptr;
};

QTEST_GUILESS_MAIN(TestNoDisplayExit)
#include "TestNoDisplayExit.moc"
