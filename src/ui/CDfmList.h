#pragma once

#include "Action.h"
#include "BasefmRoot.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DeletedDiscs.h"

#include <QPointer>

#include <optional>

class QLabel;
class QTableView;
class QSplitter;
class QTabWidget;
class QToolButton;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace albarium {

class DBEdit;
class DBMemo;
class DiscContentsPage;
class DiscFilterBar;
class DiscListModel;
class TEditDiscanaFR;
class TSearchFR;
class TReportFR;

// The catalogue window: the discs of one category, or all, with the selected disc's
// details, and the actions that add, edit, delete, search and report.
class TCDListFM : public TBASERootFM
{
    Q_OBJECT
public:
    explicit TCDListFM(QWidget* parent = nullptr);
    ~TCDListFM() override;

    void OnCreate() { FormCreate(); }
    void FormCreate();

    // Toolbar
    QToolButton* mnuCategorty;
    QMenu* mnuCategortyMenu;
    QToolButton* mnuAction;
    QMenu* mnuActionMenu;
    QMenu* mnuReport;
    QAction* tbAbout;

    QLabel* stCurrentCategory;
    // The filter box above the list, with its count.
    DiscFilterBar* pnFilter;
    QTableView* grDiscana = nullptr;
    QSplitter* Splitter1;
    QWidget* pnDetal;
    QTabWidget* pgInfo;
    QWidget* tsMainInfo;
    QWidget* tsComment;
    // What is on the selected disc; read only while the page is the one shown.
    DiscContentsPage* tsContents;
    DBEdit* edNumber;
    DBEdit* edName;
    DBEdit* edCategory;
    DBEdit* edType;
    DBMemo* moComment;

    DataSet* taCDList;
    DataSource* dsCDList;
    DataSet* taReport;
    DiscListModel* listModel;

    Action* acPrograms;
    Action* acGames;
    Action* acMusic;
    Action* acVisual;
    Action* acOther;
    Action* acAll;
    Action* acAddCD;
    Action* acEditCD;
    Action* acDeleteCD;
    Action* acRestoreCD;
    Action* acSearch;
    Action* acExcelReport;
    Action* acAbout;
    Action* acScanCD;
    Action* acFindFile;
    Action* acRestoreCopy;

    QPointer<TEditDiscanaFR> FEditFrame;
    QPointer<TSearchFR> FSearchFrame;
    QPointer<TReportFR> FReportFrame;
    // The discs deleted in this run, for acRestoreCD.
    DeletedDiscs FDeletedDiscs;

    // The grid header's menu of optional columns.
    QMenu* grHeaderMenu;
    QAction* grShowCategory;
    QAction* grShowType;
    // The list's order by keyboard: a column each (Alt+1 to Alt+4), the direction, and the
    // statement's own order (Alt+0). In the Действия menu (F10) and the grid's menu
    // (Shift+F10).
    QMenu* mnuSort;
    QList<QAction*> grSortColumns;
    QAction* grSortAscending;
    QAction* grSortDescending;
    QAction* grSortNone;

    Field taCDListID() const { return taCDList->FieldByName(QStringLiteral("IDDisc")); }
    Field taCDListComment() const { return taCDList->FieldByName(QStringLiteral("Comment")); }

    void CDCategoryActionsExecute(Action* sender);
    void acAddCDExecute(Action* sender);
    void acEditCDExecute(Action* sender);
    void acEditCDUpdate(Action* sender);
    void acDeleteCDExecute(Action* sender);
    void acRestoreCDExecute(Action* sender);
    void acRestoreCDUpdate(Action* sender);
    void acSearchExecute(Action* sender);
    void acExcelReportExecute(Action* sender);
    void acAboutExecute(Action* sender);
    void acScanCDExecute(Action* sender);
    void acScanCDUpdate(Action* sender);
    void acFindFileExecute(Action* sender);
    void acFindFileUpdate(Action* sender);

    // Goes to the disc in the list (all discs, when the category shown hides it) and to the
    // entry on its contents page.
    void GoToFile(qint64 disc, qint64 entry);
    void acRestoreCopyExecute(Action* sender);

    void RefreshAndLocate(int id);
    void RefreshList();
    void DoSearch();
    void DoExcelReport();

    // A header click: ascending, then descending, then the statement's own order.
    void grDiscanaTitleClick(int section);
    // The optional columns and the column widths, kept per user under the Grid key.
    void LoadGridSettings();
    void SaveGridSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Action* makeAction(const QString& name, const QString& category, int tag,
                       const QString& caption, const QString& hint, int image);
    void buildToolbar();
    void buildContent();
    void followCurrentRow();
    void selectCurrentRow();
    void showSortIndicator();
    void buildSortMenu();
    // Sorts by a model column (none: the statement's own order), keeping the current disc in
    // view.
    void sortList(int column, Qt::SortOrder order);
    void showSortChoice();
    void setOptionalColumn(int column, bool shown);
    void bindKeys();
    void popupToolbarMenu(QToolButton* button);
    void showColumnMenu();
    // The contents page follows the selected disc, but reads nothing while it is hidden.
    void followContents();
    void showCurrentContents(bool reread);
    bool panelShown() const;

    // The room the columns have without a horizontal scroll bar.
    int gridRoom() const;
    // The name column gives up width, down to a floor, while the others need the room.
    void fitNameColumn();
    // The design's widths grown by the grid font's text scale; each column at least as wide
    // as its title with the sort mark, and the category as its longest name.
    QList<int> defaultWidths() const;
    // A larger font widens every column in step, the user's own widths as well.
    void followGridFont();

    QTimer* m_saveWidths = nullptr;
    // Widths of every column, hidden ones included (a hidden section reports no width);
    // the name column's is the width it has when there is room for it.
    QList<int> m_widths;
    QList<int> m_defaultWidths;
    // The text scale the widths are at; the settings keep them at the design's font.
    double m_widthScale = 1.0;
    bool m_fitting = false;
    // The tag of the category action whose list is shown.
    int m_shownCategoryTag = 5;
    // The disc whose contents the page shows (none: the page must read again when shown).
    std::optional<qint64> m_contentsDisc;
    bool m_contentsRead = false;
    // Whether the editor was last shown for a new disc, which then stays in a filtered list.
    bool m_addingDisc = false;
};

extern QPointer<TCDListFM> CDListFM;

// Start-up's last step: creates the catalogue window through the application and shows it.
TCDListFM* CreateCatalogueWindow();

} // namespace albarium
