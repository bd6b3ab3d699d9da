#include "dmBase.h"

#include "AccessImport.h"
#include "Application.h"
#include "BusyCursor.h"
#include "CatalogueCheck.h"
#include "CatalogueSchema.h"
#include "CopiesCap.h"
#include "Engine.h"
#include "InputFile.h"
#include "MessageDialogs.h"
#include "SafetyCopies.h"
#include "SafetyCopyWorker.h"
#include "ServerWaitDialog.h"
#include "VelmoraRegistry.h"
#include "dbpath/ChoiceDBPathFM.h"
#include "dbpath/SafetyCopiesFM.h"

#include <QApplication>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>

namespace albarium {

TdmMain* dmMain = nullptr;

namespace {

struct Image
{
    int index;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// The pictures are the desktop's own; indexes are those the actions name.
const Image kToolBarImages[] = {
    {0, "application-exit", QStyle::SP_DialogCloseButton},
    {10, "list-add", QStyle::SP_FileDialogNewFolder},
    {11, "document-edit", QStyle::SP_FileDialogDetailedView},
    {12, "edit-delete", QStyle::SP_TrashIcon},
    {13, "edit-undo", QStyle::SP_ArrowBack},
    {15, "view-list-tree", QStyle::SP_DirIcon},
    {25, "edit-find", QStyle::SP_FileDialogContentsView},
    {35, "help-about", QStyle::SP_MessageBoxInformation},
    {37, "x-office-spreadsheet", QStyle::SP_FileDialogListView},
    {43, "system-run", QStyle::SP_CommandLink},
    {50, "document-print", QStyle::SP_FileIcon},
    {51, "document-save", QStyle::SP_DialogSaveButton},
    {52, "dialog-cancel", QStyle::SP_DialogCancelButton},
    {53, "dialog-ok", QStyle::SP_DialogOkButton},
    {60, "drive-optical", QStyle::SP_DriveCDIcon},
    {61, "system-search", QStyle::SP_FileDialogInfoView},
};

const Image kTabImages[] = {
    {0, "text-x-generic", QStyle::SP_FileIcon},
    {1, "accessories-text-editor", QStyle::SP_FileDialogDetailedView},
    {2, "media-optical", QStyle::SP_DriveCDIcon},
    {3, "folder-open", QStyle::SP_DirOpenIcon},
};

template <std::size_t N> QIcon pick(const Image (&images)[N], int index)
{
    for (const Image& image : images) {
        if (image.index != index)
            continue;
        const QIcon fallback = QApplication::instance()
                                   ? QApplication::style()->standardIcon(image.fallback)
                                   : QIcon();
        return QIcon::fromTheme(QString::fromLatin1(image.themeName), fallback);
    }
    return {};
}

} // namespace

TdmMain::TdmMain(QObject* owner)
    : QObject(owner), cnGeneral(new Connection(this)), taCategory(new DataSet(this)),
      dsCategory(new DataSource(taCategory, this)), taType(new DataSet(this)),
      dsType(new DataSource(taType, this)), Exit(new Action(this))
{
    dmMain = this;
    setObjectName(QStringLiteral("dmMain"));

    taCategory->setObjectName(QStringLiteral("taCategory"));
    taCategory->setConnection(cnGeneral);
    taCategory->setCommandType(CommandType::Table);
    taCategory->setCommandText(QStringLiteral("CDCategory"));
    taCategory->declareField(QStringLiteral("IDCategory"), FieldKind::AutoInc, 0, true);
    taCategory->declareField(QStringLiteral("CategoryName"), FieldKind::WideString,
                             schema::CatalogueSchema::width(u"CDCategory", u"CategoryName"));

    taType->setObjectName(QStringLiteral("taType"));
    taType->setConnection(cnGeneral);
    taType->setCommandType(CommandType::Table);
    taType->setCommandText(QStringLiteral("CDType"));
    taType->declareField(QStringLiteral("IDType"), FieldKind::AutoInc, 0, true);
    taType->declareField(QStringLiteral("TypeName"), FieldKind::WideString,
                         schema::CatalogueSchema::width(u"CDType", u"TypeName"));

    Exit->setObjectName(QStringLiteral("Exit"));
    Exit->setCategory(QStringLiteral("Common"));
    Exit->setText(QCoreApplication::translate("dmBase", "Выход"));
    Exit->setToolTip(
        QCoreApplication::translate("dmBase", "Завершить работу с программой ( ALT + F4 )"));
    Exit->setImageIndex(0);
    Exit->setIcon(imToolBar(0));
    Exit->setOnExecute([this](Action* sender) { ExitExecute(sender); });

    m_serverWait = std::make_unique<ServerWaitDialog>();

    // What the connection has to tell after an action that went through (a save found
    // stored after its answer was lost), once the action is over.
    connect(
        cnGeneral, &Connection::notice, this,
        [](const QString& text) { MessageDialogs::warning(text); }, Qt::QueuedConnection);

    // Once the failure's message is read, never while it is shown.
    TApplication::setAfterErrorHook([this] {
        if (cnGeneral->takeDamageNotice())
            QTimer::singleShot(0, this, [this] { guarded([this] { OfferAnotherCatalogue(); }); });
    });
}

TdmMain::~TdmMain()
{
    // Waits a few seconds at most; a copy not done by then is given up and removed.
    m_safetyCopy.reset();
    TApplication::setAfterErrorHook(nullptr);
    if (dmMain == this)
        dmMain = nullptr;
}

QIcon TdmMain::imToolBar(int index)
{
    return pick(kToolBarImages, index);
}

QIcon TdmMain::imTab(int index)
{
    return pick(kTabImages, index);
}

TdmMain::WindowFactory& TdmMain::catalogueWindowFactory()
{
    static WindowFactory factory;
    return factory;
}

void TdmMain::setCatalogueWindowFactory(WindowFactory factory)
{
    catalogueWindowFactory() = std::move(factory);
}

void TdmMain::DataModuleCreate()
{
    const bool damagedForReading = CheckDBPath();
    // Leaving the chooser without a catalogue ends the program; the user was told so.
    if (const TApplication* app = Application(); app && app->Terminated())
        return;
    openCatalogue(damagedForReading);
}

void TdmMain::openCatalogue(bool damagedForReading)
{
    cnGeneral->setConnected(false);
    const QString path = GetDBPath();
    cnGeneral->setConnectionString(Connection::buildConnectionString(path));
    // A catalogue the user may read but not write opens for reading: the list, search and
    // report work, and a change ends with a plain message.
    const bool readOnly =
        damagedForReading || (!Engine::looksLikeServerAddress(path) &&
                              !Engine::isServerAddress(path) && isReadOnlyFile(path));
    cnGeneral->setReadOnly(readOnly);
    cnGeneral->setDamaged(damagedForReading);
    if (!connectOrChoose(path))
        return;
    // An unprotected way to a server is told once a run, not at every reopening.
    if (const QString warning = cnGeneral->engine().transportWarning(path);
        !warning.isEmpty() && !m_transportWarned.contains(path)) {
        m_transportWarned.append(path);
        MessageDialogs::warning(warning.left(1).toUpper() + warning.mid(1));
    }
    if (catalogueWindowFactory())
        m_catalogueWindow = catalogueWindowFactory()();
    // A copy is made of a catalogue that may be written and was not found damaged, once the
    // window has shown its list: reading the list comes first.
    if (!readOnly && SafetyCopies::keptFor(path))
        QTimer::singleShot(0, this, [this, path] { startSafetyCopy(path); });
}

bool TdmMain::connectOrChoose(const QString& path)
{
    // An address that can never be opened (one holding a password) is told as it stands:
    // trying it again could not help.
    if (Engine::isServerAddress(path) || Engine::looksLikeServerAddress(path))
        Engine::forDataSource(path).checkLocation(path, false);
    for (;;) {
        try {
            // The connect may wait for another program's lock.
            const BusyCursor busy;
            cnGeneral->setConnected(true);
            return true;
        } catch (const DatabaseError& error) {
            // A file's failure is told and ends the start; a server may be back in a moment,
            // or another catalogue may do meanwhile.
            if (!Engine::isServerAddress(path))
                throw;
            const int answer = MessageDialogs::choice(
                error.message(), {QCoreApplication::translate("dmBase", "Повторить"),
                                  QCoreApplication::translate("dmBase", "Выбрать другой каталог…"),
                                  QCoreApplication::translate("dmBase", "Выход")});
            if (answer == 0)
                continue;
            if (answer == 1) {
                ShowDBPathForm();
                if (const TApplication* app = Application(); app && app->Terminated())
                    return false;
                DataModuleCreate();
                return false;
            }
            if (TApplication* app = Application())
                app->Terminate();
            return false;
        }
    }
}

void TdmMain::startSafetyCopy(const QString& path)
{
    m_safetyCopy = std::make_unique<SafetyCopyWorker>(path, CopiesCap::bytes(StartUpInfoKey()));
    // The copy's trouble is told once; the catalogue stays open and works on.
    connect(m_safetyCopy.get(), &SafetyCopyWorker::failed, this,
            [](const QString& message) { MessageDialogs::warning(message); });
    m_safetyCopy->start();
}

void TdmMain::closeCatalogue()
{
    m_safetyCopy.reset();
    // The window goes without closing, which would end the program.
    delete m_catalogueWindow.data();
    taCategory->Close();
    taType->Close();
    cnGeneral->setConnected(false);
}

void TdmMain::RestoreFromCopy()
{
    const QString catalogue = GetDBPath();
    const QString copy = ChooseSafetyCopy(m_catalogueWindow, catalogue);
    if (copy.isEmpty())
        return;
    closeCatalogue();
    // As at start-up, a catalogue that does not open leaves no window, and the program ends.
    const auto noWindow = qScopeGuard([this] {
        if (TApplication* app = Application(); app && !m_catalogueWindow)
            app->Terminate();
    });
    // When the copy could not be put back, the catalogue as it was opens again.
    RestoreSafetyCopy(copy, catalogue);
    DataModuleCreate();
}

void TdmMain::OfferAnotherCatalogue()
{
    if (!MessageDialogs::question(
            QCoreApplication::translate(
                "dmBase", "Каталог «%1» повреждён, и программа больше ничего в него не "
                          "записывает.\n\rВыбрать другой каталог? Если нет, этот каталог "
                          "останется открытым только для чтения.")
                .arg(cnGeneral->displayName())))
        return;
    closeCatalogue();
    ShowDBPathForm();
    if (const TApplication* app = Application(); app && app->Terminated())
        return;
    // As at start-up, a catalogue that does not open leaves no window, and the program ends.
    const auto noWindow = qScopeGuard([this] {
        if (TApplication* app = Application(); app && !m_catalogueWindow)
            app->Terminate();
    });
    DataModuleCreate();
}

void TdmMain::ExitExecute(Action*)
{
    if (TApplication* app = Application())
        app->Terminate();
}

QString StartUpInfoKey()
{
    const QString title = Application() ? Application()->Title() : QString();
    return QStringLiteral("Software\\Velmora\\") + title + QStringLiteral("\\StartUpInfo");
}

QString GetDBPath()
{
    const RegValue value = ReadRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(),
                                        QStringLiteral("DBPath"), RegValue(QString()));
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    return {};
}

QString storedPathProblem(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A catalogue chosen on Windows (the original program's setting, carried over) names a
    // drive or a network share that no path here reaches.
    static const QRegularExpression windowsPath(QStringLiteral(R"(^([A-Za-z]:[\\/]|\\\\))"));
    if (windowsPath.match(path).hasMatch())
        return QCoreApplication::translate("dmBase",
                                           "Путь «%1» записан на компьютере с Windows; на этом "
                                           "компьютере он никуда не ведёт.")
            .arg(path);
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing)
        return QCoreApplication::translate("dmBase", "Файла «%1» нет: он удалён или перемещён.")
            .arg(path);
    return QCoreApplication::translate("dmBase", "«%1» — %2, а не файл каталога.")
        .arg(path, pathKindName(kind));
}

bool CheckDBPath()
{
    // An Access catalogue brought over is stored in its place and looked at once more.
    for (int pass = 0; pass < 2; ++pass) {
        const QString path = GetDBPath();
        // A server's address is set as it stands; connecting tells whether it is usable (a
        // mistyped one is refused then, never looked for as a file).
        if (Engine::isServerAddress(path) || Engine::looksLikeServerAddress(path))
            return false;
        CatalogueVerdict verdict;
        {
            // Only a regular file is looked into (a named pipe or a device would keep the
            // look waiting for good), and only at its tables, never at every page.
            const BusyCursor busy;
            verdict = checkCatalogue(path);
        }
        switch (verdict.kind) {
        case CatalogueVerdict::Kind::Usable:
            return false;
        case CatalogueVerdict::Kind::Damaged:
            // A damaged catalogue is never written; the user may still read what it holds.
            if (MessageDialogs::question(verdict.message +
                                         QCoreApplication::translate(
                                             "dmBase",
                                             "\n\rОткрыть его только для чтения? Если нет, можно "
                                             "выбрать другой каталог.")))
                return true;
            break;
        case CatalogueVerdict::Kind::Access:
            if (AccessImport::offer(path))
                continue;
            break;
        case CatalogueVerdict::Kind::Missing: {
            // The fixed warning stays as it is; a stored path is named under it.
            const QString problem = storedPathProblem(path);
            MessageDialogs::warning(problem.isEmpty()
                                        ? dbPathWarning()
                                        : dbPathWarning() + QStringLiteral("\n\r") + problem);
            break;
        }
        case CatalogueVerdict::Kind::Unusable:
            // A stored file that is no catalogue must not lock the user out: the message
            // says what is wrong with it, and the chooser offers another.
            MessageDialogs::warning(verdict.message);
            break;
        }
        ShowDBPathForm();
        return false;
    }
    return false;
}

} // namespace albarium
