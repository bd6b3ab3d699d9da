/*
 * A search panel with three choices, number, name and comment, each paired with its own input box.
 * Only the chosen box is enabled, and the others take the button colour. The layout widens
 * captions and moves the boxes right when a font or language needs more room. Go hands the request
 * to the owner's FOnQuery, which reads the choice and box itself. ShowSearchFrame creates the
 * panel once per slot, clears the number and name boxes, and shows it.
 */
#include "DiscanaFrSerch.h"

#include "BusyCursor.h"
#include "dmBase.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace albarium {

TSearchFR::TSearchFR(QWidget* owner) : TBaseQueryFR(owner)
{
    setObjectName(QStringLiteral("SearchFR"));
    setDesignSize(511, 142);
    laTitle->setText(QCoreApplication::translate("DiscanaFrSerch", "Поиск"));
    tbQueryGo->setText(QCoreApplication::translate("DiscanaFrSerch", "Найти"));
    tbQueryGo->setIcon(TdmMain::imToolBar(25));
    tbQueryGo->setToolTip(
        QCoreApplication::translate("DiscanaFrSerch", "Найти по заданному условию"));
    // These are the same places placeButtons gives at 511 × 142: 511 − 113 = 398, 142 − 24 = 118
    // and 511 − 24 = 487.
    tbQueryGo->setGeometry(398, 118, 87, 22);
    btnCancel->setGeometry(487, 118, 22, 22);
    blBottom->setGeometry(0, 113, 511, 4);

    auto radio = [this](const char* name, const QString& caption, int top, int width) {
        auto* button = new QRadioButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        // A wider desktop font widens the caption instead of letting its box cover it.
        button->setGeometry(4, top, width, 18);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption;
        // The room is the part of the button that the style leaves for the caption, beside the
        // round box.
        const int room = button->style()
                             ->subElementRect(QStyle::SE_RadioButtonContents, &option, button)
                             .width();
        const int text = button->fontMetrics().size(0, caption).width();
        // For example, a caption 100 pixels wide with a room of 75 widens an 85-pixel button to
        // 110.
        if (text > room)
            button->resize(width + text - room, 18);
        // Clicking a choice re-enables its box and greys the others.
        connect(button, &QRadioButton::clicked, this, &TSearchFR::RefreshFrame);
        return button;
    };
    auto edit = [this](const char* name, int top, int width) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(112, top, width, 24);
        box->setAutoFillBackground(true);
        // No limit: Qt's default one counts UTF-16 units and cuts what is pasted.
        box->setMaxLength(std::numeric_limits<int>::max());
        return box;
    };
    rbNumber = radio("rbNumber", QCoreApplication::translate("DiscanaFrSerch", "Номер"), 28, 85);
    rbName = radio("rbName", QCoreApplication::translate("DiscanaFrSerch", "Название"), 62, 93);
    edNumber = edit("edNumber", 28, 217);
    edName = edit("edName", 56, 394);
    StaticText1 = new QLabel(
        QCoreApplication::translate("DiscanaFrSerch", "Поиск производится по ВСЕМ категориям"),
        this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(8, 119, 289, 20);
    QFont italic(QStringLiteral("MS Sans Serif"));
    italic.setPixelSize(13);
    italic.setItalic(true);
    StaticText1->setFont(italic);
    rbComent =
        radio("rbComent", QCoreApplication::translate("DiscanaFrSerch", "Комментарий"), 90, 101);
    edComent = edit("edComent", 84, 394);

    // A caption wider than its place (a language's longer word, a wider font) moves the boxes
    // right rather than running into them; their right edges stay.
    int boxesLeft = 112;
    for (const QRadioButton* button : {rbNumber, rbName, rbComent})
        boxesLeft = std::max(boxesLeft, button->geometry().right() + 5);
    for (QLineEdit* box : {edNumber, edName, edComent})
        box->setGeometry(boxesLeft, box->y(), box->width() - (boxesLeft - 112), box->height());

    // Each box is named by its choice's caption, as a label would name it.
    edNumber->setAccessibleName(rbNumber->text());
    edName->setAccessibleName(rbName->text());
    edComent->setAccessibleName(rbComent->text());

    // The group keeps exactly one choice checked at a time.
    auto* group = new QButtonGroup(this);
    group->addButton(rbNumber);
    group->addButton(rbName);
    group->addButton(rbComent);
    // Number is the choice when the panel first opens.
    rbNumber->setChecked(true);

    // Tab goes through the first two choices, then their two boxes, then the comment choice and
    // its box.
    setTabOrder(rbNumber, rbName);
    setTabOrder(rbName, edNumber);
    setTabOrder(edNumber, edName);
    setTabOrder(edName, rbComent);
    setTabOrder(rbComent, edComent);
    // The boxes are set to match the initial choice before the panel is ever shown.
    RefreshFrame();
}

void TSearchFR::RefreshFrame()
{
    const std::pair<QRadioButton*, QLineEdit*> pairs[] = {
        {rbNumber, edNumber}, {rbName, edName}, {rbComent, edComent}};
    for (const auto& [radio, box] : pairs) {
        const bool chosen = radio->isChecked();
        box->setEnabled(chosen);
        // Colours are taken from the application palette's Active group, not the box's own
        // palette, so repeated refreshes never drift.
        const QPalette standard = QApplication::palette();
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, chosen
                                             ? standard.color(QPalette::Active, QPalette::Base)
                                             : standard.color(QPalette::Active, QPalette::Button));
        box->setPalette(palette);
    }
}

QWidget* TSearchFR::firstInput() const
{
    // The focus goes to the chosen box, and falls back to the number when neither name nor comment
    // is chosen.
    return rbName->isChecked() ? edName : rbComent->isChecked() ? edComent : edNumber;
}

void ShowSearchFrame(QPointer<TSearchFR>& slot, QWidget* owner, TFrameProc onQuery)
{
    BusyCursor busy;
    if (!slot) {
        slot = new TSearchFR(owner);
        // The callback is kept only when the panel is created; later calls ignore theirs.
        slot->FOnQuery = std::move(onQuery);
    }
    // The comment box and the current choice carry over from the last search.
    slot->edNumber->clear();
    slot->edName->clear();
    // ShowFrame focuses the box firstInput picks, but only if that box is enabled.
    slot->ShowFrame();
    slot->RefreshFrame();
}

} // namespace albarium
