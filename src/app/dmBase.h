#pragma once

#include "Action.h"
#include "Connection.h"
#include "DataSet.h"
#include "DataSource.h"

#include <QCoreApplication>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace albarium {

class SafetyCopyWorker;
class ServerWaitDialog;

// The data module: the one connection, the lookup datasets and the Exit action, shared by
// every window of the program.
class TdmMain : public QObject
{
    Q_OBJECT
public:
    explicit TdmMain(QObject* owner = nullptr);
    ~TdmMain() override;

    Connection* cnGeneral;
    DataSet* taCategory;
    DataSource* dsCategory;
    DataSet* taType;
    DataSource* dsType;
    Action* Exit;

    // Images by the indexes the actions and toolbar items name.
    static QIcon imToolBar(int index);
    static QIcon imTab(int index);

    void OnCreate() { DataModuleCreate(); }
    void DataModuleCreate();
    void ExitExecute(Action* sender);
    // After a failure found the open catalogue damaged: asks whether to choose another
    // catalogue (the chooser, then the window on the new one) or to go on reading this one.
    void OfferAnotherCatalogue();
    // Lists the open catalogue's safety copies; the one the user picks takes the
    // catalogue's place (the current file set aside), and the window opens on it.
    void RestoreFromCopy();
    // The safety copy being made of the open catalogue, if one was started.
    SafetyCopyWorker* safetyCopy() const { return m_safetyCopy.get(); }

    // Start-up creates the catalogue window through this once the connection is open.
    // It returns the window, which another catalogue chosen later replaces.
    using WindowFactory = std::function<QWidget*()>;
    static void setCatalogueWindowFactory(WindowFactory factory);

private:
    static WindowFactory& catalogueWindowFactory();
    QPointer<QWidget> m_catalogueWindow;
    QStringList m_transportWarned;
    std::unique_ptr<SafetyCopyWorker> m_safetyCopy;
    // Shows a long wait on the catalogue's server, with Отмена.
    std::unique_ptr<ServerWaitDialog> m_serverWait;
    void openCatalogue(bool damagedForReading);
    // Opens the connection; a server that does not let it open is offered again
    // ("Повторить"), with the chooser or "Выход" instead. False when the window is not to
    // be made here (the user left, or another catalogue was opened instead).
    bool connectOrChoose(const QString& path);
    void startSafetyCopy(const QString& path);
    // Closes the window and the connection, as before another catalogue is opened.
    void closeCatalogue();
};

extern TdmMain* dmMain;

// The settings key of the program: "Software\Velmora\<title>\StartUpInfo".
QString StartUpInfoKey();
QString GetDBPath();
// Returns true when the stored catalogue is damaged and the user asked to open it for
// reading only.
bool CheckDBPath();
// Why a stored path leads to no catalogue file, naming it; empty when none is stored.
QString storedPathProblem(const QString& path);

// The first line feed, then carriage return, is the program's own two-line separator.
inline QString dbPathWarning()
{
    return QCoreApplication::translate("dmBase",
                                       "Путь к базе данных не задан\n\rлибо задан неверно.");
}

} // namespace albarium
