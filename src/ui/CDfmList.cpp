#include "CDfmList.h"

#include "AboutUnit.h"
#include "AppError.h"
#include "Application.h"
#include "BusyCursor.h"
#include "CommonADO.h"
#include "DBControls.h"
#include "DiscListModel.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "DiscanafrReport.h"
#include "ExcelReport.h"
#include "MessageDialogs.h"
#include "ReportArray.h"
#include "dmBase.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace albarium {

QPointer<TCDListFM> CDListFM;

namespace {

// Statement of each category action, by its tag.
const char* const kCategoryStatements[] = {
    "SELECT * FROM sqlCDList WHERE CategoryID = 1", "SELECT * FROM sqlCDList WHERE CategoryID = 2",
    "SELECT * FROM sqlCDList WHERE CategoryID = 3", "SELECT * FROM sqlCDList WHERE CategoryID = 4",
    "SELECT * FROM sqlCDList WHERE CategoryID = 5", "SELECT * FROM sqlCDList"};

QFrame* loweredPanel(QWidget* parent, const QString& name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

} // namespace

TCDListFM::TCDListFM(QWidget* parent)
    : TBASERootFM(parent), taCDList(new DataSet(this)), dsCDList(new DataSource(taCDList, this)),
      taReport(new DataSet(this))
{
    setObjectName(QStringLiteral("CDListFM"));
    setWindowTitle(QStringLiteral("Discana"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(640, 480);

    taCDList->setObjectName(QStringLiteral("taCDList"));
    taCDList->setConnection(dmMain->cnGeneral);
    taCDList->setCommandText(QStringLiteral("SELECT * FROM sqlCDList"));
    taCDList->declareField(QStringLiteral("IDDisc"), FieldKind::Integer);
    taCDList->declareField(QStringLiteral("Number"), FieldKind::WideString, 50);
    taCDList->declareField(QStringLiteral("Name"), FieldKind::WideString, 150);
    taCDList->declareField(QStringLiteral("Category"), FieldKind::WideString, 255, true);
    taCDList->declareField(QStringLiteral("TypeName"), FieldKind::WideString, 100);
    taCDList->declareField(QStringLiteral("CategoryID"), FieldKind::Integer);
    taCDList->declareField(QStringLiteral("Comment"), FieldKind::Memo);

    taReport->setObjectName(QStringLiteral("taReport"));
    taReport->setConnection(dmMain->cnGeneral);
    taReport->setCommandText(
        QStringLiteral("select Number, Name, Category, CategoryID from sqlCDList"));
    taReport->declareField(QStringLiteral("Number"), FieldKind::WideString, 50);
    taReport->declareField(QStringLiteral("Name"), FieldKind::WideString, 150);
    taReport->declareField(QStringLiteral("Category"), FieldKind::WideString, 50);
    taReport->declareField(QStringLiteral("CategoryID"), FieldKind::AutoInc, 0, true);

    const QString category = QStringLiteral("CDCategory");
    const QString edit = QStringLiteral("CD information Edit");
    const QString belongs = QStringLiteral("Диски относящиеся к категории ");
    acPrograms = makeAction(QStringLiteral("acPrograms"), category, 0, QStringLiteral("Программы"),
                            belongs + QStringLiteral("\"Программы\""), -1);
    acGames = makeAction(QStringLiteral("acGames"), category, 1, QStringLiteral("Игры"),
                         belongs + QStringLiteral("\"Игры\""), -1);
    acMusic = makeAction(QStringLiteral("acMusic"), category, 2, QStringLiteral("Музыка"),
                         belongs + QStringLiteral("\"Музыка\""), -1);
    acVisual =
        makeAction(QStringLiteral("acVisual"), category, 3, QStringLiteral("Видео / Графика"),
                   belongs + QStringLiteral("\"Видео/Графика\""), -1);
    acOther = makeAction(QStringLiteral("acOther"), category, 4, QStringLiteral("Другое ..."),
                         QStringLiteral("Диски не относящиеся к другим категориям"), -1);
    acAll = makeAction(QStringLiteral("acAll"), category, 5, QStringLiteral("Все"),
                       QStringLiteral("Все записи"), -1);
    for (Action* action : {acPrograms, acGames, acMusic, acVisual, acOther, acAll})
        action->setOnExecute([this](Action* sender) { CDCategoryActionsExecute(sender); });

    acAddCD = makeAction(QStringLiteral("acAddCD"), edit, 0, QStringLiteral("Добавить"),
                         QStringLiteral("Добавить запись о диске"), 10);
    acEditCD = makeAction(QStringLiteral("acEditCD"), edit, 0, QStringLiteral("Изменить"),
                          QStringLiteral("Изменить информацию о диске"), 11);
    acDeleteCD = makeAction(QStringLiteral("acDeleteCD"), edit, 0, QStringLiteral("Удалить"),
                            QStringLiteral("Удалить информацию о диске"), 12);
    acSearch = makeAction(QStringLiteral("acSearch"), edit, 0, QStringLiteral("Поиск"),
                          QStringLiteral("Поиск по базе"), 25);
    acExcelReport =
        makeAction(QStringLiteral("acExcelReport"), edit, 0, QStringLiteral("Отчёт в Excel"),
                   QStringLiteral("импортировать данные в Excel"), 37);
    acAbout = makeAction(QStringLiteral("acAbout"), edit, 0, QString(),
                         QStringLiteral("О программе"), 35);

    acAddCD->setOnExecute([this](Action* sender) { acAddCDExecute(sender); });
    acEditCD->setOnExecute([this](Action* sender) { acEditCDExecute(sender); });
    acEditCD->setOnUpdate([this](Action* sender) { acEditCDUpdate(sender); });
    acDeleteCD->setOnExecute([this](Action* sender) { acDeleteCDExecute(sender); });
    acDeleteCD->setOnUpdate([this](Action* sender) { acEditCDUpdate(sender); });
    acSearch->setOnExecute([this](Action* sender) { acSearchExecute(sender); });
    acExcelReport->setOnExecute([this](Action* sender) { acExcelReportExecute(sender); });
    acAbout->setOnExecute([this](Action* sender) { acAboutExecute(sender); });

    buildToolbar();
    buildContent();
}

TCDListFM::~TCDListFM() = default;

Action* TCDListFM::makeAction(const QString& name, const QString& category, int tag,
                              const QString& caption, const QString& hint, int image)
{
    auto* action = new Action(this);
    action->setObjectName(name);
    action->setCategory(category);
    action->setTag(tag);
    action->setText(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setImageIndex(image);
    if (image >= 0)
        action->setIcon(TdmMain::imToolBar(image));
    return action;
}

void TCDListFM::buildToolbar()
{
    auto submenu = [this](const QString& name, const QString& caption, int image, QMenu*& menu) {
        auto* button = new QToolButton(tbMain);
        button->setObjectName(name);
        button->setText(caption);
        button->setIcon(TdmMain::imToolBar(image));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        menu = new QMenu(button);
        menu->setObjectName(name + QStringLiteral("Menu"));
        menu->setToolTipsVisible(true);
        button->setMenu(menu);
        tbMain->insertWidget(TBSeparatorItem1, button);
        return button;
    };

    mnuCategorty =
        submenu(QStringLiteral("mnuCategorty"), QStringLiteral("Категории"), 15, mnuCategortyMenu);
    mnuCategortyMenu->addAction(acPrograms);
    mnuCategortyMenu->addAction(acGames);
    mnuCategortyMenu->addAction(acMusic);
    mnuCategortyMenu->addAction(acVisual);
    mnuCategortyMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem2"));
    mnuCategortyMenu->addAction(acOther);
    mnuCategortyMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem3"));
    mnuCategortyMenu->addAction(acAll);

    tbMain->insertSeparator(TBSeparatorItem1)->setObjectName(QStringLiteral("TBSeparatorItem4"));

    mnuAction = submenu(QStringLiteral("mnuAction"), QStringLiteral("Действия"), 43, mnuActionMenu);
    mnuActionMenu->addAction(acAddCD);
    mnuActionMenu->addAction(acEditCD);
    mnuActionMenu->addAction(acDeleteCD);
    mnuActionMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem5"));
    mnuReport = mnuActionMenu->addMenu(TdmMain::imToolBar(50), QStringLiteral("Отчеты"));
    mnuReport->setObjectName(QStringLiteral("mnuReport"));
    mnuReport->setToolTipsVisible(true);
    mnuReport->addAction(acExcelReport);
    mnuActionMenu->addSeparator()->setObjectName(QStringLiteral("TBSeparatorItem6"));
    mnuActionMenu->addAction(acSearch);

    tbMain->insertSeparator(TBSeparatorItem1)->setObjectName(QStringLiteral("TBSeparatorItem7"));
    tbMain->insertAction(TBSeparatorItem1, acAbout);
    tbAbout = acAbout;
}

void TCDListFM::buildContent()
{
    auto* layout = static_cast<QVBoxLayout*>(pnBase->layout());

    stCurrentCategory = new QLabel(QStringLiteral("test"), pnBase);
    stCurrentCategory->setObjectName(QStringLiteral("stCurrentCategory"));
    stCurrentCategory->setFixedHeight(24);
    stCurrentCategory->setAlignment(Qt::AlignCenter);
    stCurrentCategory->setAutoFillBackground(true);
    QPalette strip = stCurrentCategory->palette();
    strip.setColor(QPalette::Window, QColor(0, 128, 128));
    strip.setColor(QPalette::WindowText, Qt::white);
    stCurrentCategory->setPalette(strip);
    QFont stripFont(QStringLiteral("Courier New"));
    stripFont.setPixelSize(17);
    stripFont.setBold(true);
    stCurrentCategory->setFont(stripFont);
    layout->addWidget(stCurrentCategory);

    Splitter1 = new QSplitter(Qt::Vertical, pnBase);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    grDiscana = new QTableView(Splitter1);
    grDiscana->setObjectName(QStringLiteral("grDiscana"));
    listModel = new DiscListModel(taCDList,
                                  {{QStringLiteral("Number"), QStringLiteral("Номер")},
                                   {QStringLiteral("Name"), QStringLiteral("Наименование")}},
                                  this);
    grDiscana->setModel(listModel);
    grDiscana->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grDiscana->setSelectionBehavior(QAbstractItemView::SelectRows);
    grDiscana->setSelectionMode(QAbstractItemView::SingleSelection);
    grDiscana->setWordWrap(false);
    grDiscana->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grDiscana->verticalHeader()->setDefaultSectionSize(18);
    grDiscana->verticalHeader()->setFixedWidth(12);
    grDiscana->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grDiscana->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grDiscana->setColumnWidth(0, 100);
    grDiscana->setColumnWidth(1, 300);
    connect(grDiscana->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { guarded([this] { followCurrentRow(); }); });
    connect(taCDList, &DataSet::afterScroll, this, &TCDListFM::selectCurrentRow);

    pnDetal = new QWidget(Splitter1);
    pnDetal->setObjectName(QStringLiteral("pnDetal"));
    auto* detailLayout = new QVBoxLayout(pnDetal);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    pgInfo = new QTabWidget(pnDetal);
    pgInfo->setObjectName(QStringLiteral("pgInfo"));
    pgInfo->setDocumentMode(true);
    detailLayout->addWidget(pgInfo);

    tsMainInfo = new QWidget;
    tsMainInfo->setObjectName(QStringLiteral("tsMainInfo"));
    QFrame* panel1 = loweredPanel(tsMainInfo, QStringLiteral("Panel1"));
    struct Row
    {
        const char* label;
        const char* caption;
        const char* edit;
        const char* field;
        int top;
        int width;
        DBEdit** target;
    } rows[] = {
        {"laNumber", "Номер", "edNumber", "Number", 16, 201, &edNumber},
        {"laName", "Название", "edName", "Name", 48, 377, &edName},
        {"laCategory", "Категория", "edCategory", "Category", 80, 201, &edCategory},
        {"laType", "Тип носителя", "edType", "TypeName", 112, 201, &edType},
    };
    for (const Row& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.caption), panel1);
        label->setObjectName(QString::fromLatin1(row.label));
        label->setGeometry(16, row.top + 3, 92, 16);
        auto* editBox = new DBEdit(panel1);
        editBox->setObjectName(QString::fromLatin1(row.edit));
        editBox->setReadOnly(true);
        editBox->setGeometry(112, row.top, row.width, 21);
        editBox->bind(dsCDList, QString::fromLatin1(row.field));
        *row.target = editBox;
    }
    pgInfo->addTab(tsMainInfo, TdmMain::imTab(2), QStringLiteral("Общая информация"));

    tsComment = new QWidget;
    tsComment->setObjectName(QStringLiteral("tsComment"));
    QFrame* panel2 = loweredPanel(tsComment, QStringLiteral("Panel2"));
    moComment = new DBMemo(panel2);
    moComment->setObjectName(QStringLiteral("moComment"));
    moComment->setReadOnly(true);
    moComment->setFrameShape(QFrame::NoFrame);
    auto* memoLayout = new QVBoxLayout(panel2);
    memoLayout->setContentsMargins(2, 2, 2, 2);
    memoLayout->addWidget(moComment);
    moComment->bind(dsCDList, QStringLiteral("Comment"));
    pgInfo->addTab(tsComment, TdmMain::imTab(1), QStringLiteral("Комментарии"));
    pgInfo->setCurrentIndex(0);

    Splitter1->addWidget(grDiscana);
    Splitter1->addWidget(pnDetal);
    Splitter1->setSizes({210, 183});
}

void TCDListFM::followCurrentRow()
{
    const int row = grDiscana->currentIndex().row();
    if (row >= 0 && taCDList->Active() && taCDList->State() == DataSetState::Browse &&
        row != taCDList->RecNo())
        taCDList->setRecNo(row);
}

void TCDListFM::selectCurrentRow()
{
    const int row = taCDList->RecNo();
    if (row < 0 || row == grDiscana->currentIndex().row())
        return;
    const QModelIndex index = listModel->index(row, 0);
    grDiscana->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    grDiscana->scrollTo(index);
}

void TCDListFM::FormCreate()
{
    TBASERootFM::FormCreate();
    // The list of all discs opens once: acAll runs the very statement the list was
    // designed with, so opening that first would read every disc twice at start-up.
    acAll->Execute();
}

void TCDListFM::CDCategoryActionsExecute(Action* sender)
{
    stCurrentCategory->setText(sender->text());
    taCDList->Close();
    const int tag = sender->Tag();
    if (tag < 0 || tag > 5)
        throw AppError(QStringLiteral("Unknown category action."));
    taCDList->setCommandText(QString::fromLatin1(kCategoryStatements[tag]));
    taCDList->Open();
}

void TCDListFM::acAddCDExecute(Action*)
{
    ShowEditFrame(
        FEditFrame, this, [this] { RefreshList(); }, -1);
}

void TCDListFM::acEditCDExecute(Action*)
{
    ShowEditFrame(
        FEditFrame, this, [this] { RefreshList(); }, taCDListID().AsInteger());
}

void TCDListFM::acEditCDUpdate(Action* sender)
{
    sender->setEnabled(taCDList->Active() && taCDList->RecordCount() > 0);
}

void TCDListFM::acDeleteCDExecute(Action*)
{
    DeleteRecord(QStringLiteral("Discana"), taCDListID());
    RefreshAndLocate(-1);
}

void TCDListFM::acSearchExecute(Action*)
{
    ShowSearchFrame(FSearchFrame, this, [this] { DoSearch(); });
}

void TCDListFM::acExcelReportExecute(Action*)
{
    ShowReportFrame(FReportFrame, this, [this] { DoExcelReport(); });
}

void TCDListFM::acAboutExecute(Action*)
{
    ShowAbout();
}

void TCDListFM::RefreshAndLocate(int id)
{
    BusyCursor busy;
    if (id < 0)
        id = taCDListID().AsInteger();
    taCDList->Requery();
    taCDList->Locate(QStringLiteral("IDDisc"), id);
}

void TCDListFM::RefreshList()
{
    RefreshAndLocate(-1);
}

void TCDListFM::DoSearch()
{
    CDCategoryActionsExecute(acAll);
    bool found = false;
    if (FSearchFrame->rbNumber->isChecked())
        found = taCDList->Locate(QStringLiteral("Number"), FSearchFrame->edNumber->text());
    if (FSearchFrame->rbName->isChecked())
        found = taCDList->Locate(QStringLiteral("Name"), FSearchFrame->edName->text());
    if (FSearchFrame->rbComent->isChecked())
        found = FindInMemo(*taCDList, taCDListComment(), FSearchFrame->edComent->text());
    if (!found)
        MessageDialogs::plain(this, QStringLiteral("Результаты поиска"),
                              QStringLiteral("Данные не найдены"));
}

void TCDListFM::DoExcelReport()
{
    taReport->Close();
    QString statement;
    if (FReportFrame->rbAll->isChecked())
        statement = ReportStatement(true, 0);
    if (FReportFrame->rbCategory->isChecked()) {
        bool ok = false;
        const int id = FReportFrame->cbCategory->KeyValue().toInt(&ok);
        if (!ok)
            throw AppError(QStringLiteral("No category is chosen for the report."));
        statement = ReportStatement(false, id);
    }
    taReport->setCommandText(statement);
    taReport->Open();
    const ReportArray report = BuildReportArray(*taReport);
    taReport->Close();
    ExportToExcel(report, this);
}

void CreateCatalogueWindow()
{
    TApplication* app = Application();
    TCDListFM* window = nullptr;
    app->CreateForm(window);
    CDListFM = window;
    app->setMainForm(window);
    window->show();
}

} // namespace albarium
