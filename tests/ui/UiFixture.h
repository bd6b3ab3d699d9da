#pragma once

#include "Application.h"
#include "CDfmList.h"
#include "MessageDialogs.h"
#include "ProgramInfo.h"
#include "TestSupport.h"
#include "dmBase.h"

#include <QPointer>
#include <QStringList>
#include <memory>

class QAbstractItemView;

// A catalogue window over a real catalogue file, as start-up builds it, with the program's
// message boxes and error handler recorded instead of shown.
class UiFixture
{
public:
    struct Message
    {
        albarium::MessageDialogs::Kind kind;
        QString title;
        QString text;
    };

    // Discs: (id, number, name, category, type, comment).
    UiFixture();
    ~UiFixture();

    albarium::TCDListFM* window() const { return m_window; }
    testsupport::TempCatalogue& catalogue() { return *m_catalogue; }
    QList<Message> messages;
    QStringList errors;

    int currentId() const;
    QStringList listedNumbers() const;
    // The list's column in the order it is shown.
    QStringList listed(const QString& column) const;
    // Builds the catalogue window again, as the next run of the program would (the
    // previous one must be closed or deleted first).
    void reopenWindow();
    // Makes the window the active one, so its keys reach it as a person's would.
    bool activate() const;

private:
    testsupport::PrivateConfig m_config;
    std::unique_ptr<testsupport::TempCatalogue> m_catalogue;
    albarium::TdmMain* m_module = nullptr;
    QPointer<albarium::TCDListFM> m_window;
};

// The tooltip a person gets by resting the mouse on a cell (empty when it shows none).
QString tooltipOf(QAbstractItemView* view, int row, int column);

// The test's application object: the program's own, set up as the program sets it up.
#define ALBARIUM_UI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        albarium::TApplication app(argc, argv);                                                    \
        albarium::applyProgramInfo(app);                                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
