#include "DesktopFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace albarium {

namespace {

constexpr double kDesignPixels = 13.0;
// Desktops whose font is up to a fifth larger than the design's (GNOME's 11 pt is 15 pixels)
// keep the design; the texts still fit there.
constexpr double kKeepDesignUpTo = 1.2;
constexpr const char* kScaledProperty = "albariumDesktopScaled";

int grown(int pixels, double scale)
{
    return int(std::lround(pixels * scale));
}

bool placedByLayout(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(widget) >= 0;
}

void growFixedSizes(QWidget* widget, double scale)
{
    const QSize least = widget->minimumSize();
    const QSize most = widget->maximumSize();
    if (least.width() == most.width() && most.width() < QWIDGETSIZE_MAX)
        widget->setFixedWidth(grown(most.width(), scale));
    else if (least.width() > 0)
        widget->setMinimumWidth(grown(least.width(), scale));
    if (least.height() == most.height() && most.height() < QWIDGETSIZE_MAX)
        widget->setFixedHeight(grown(most.height(), scale));
    else if (least.height() > 0)
        widget->setMinimumHeight(grown(least.height(), scale));
}

} // namespace

double desktopScale()
{
    const double scale = QFontInfo(QApplication::font()).pixelSize() / kDesignPixels;
    return scale > kKeepDesignUpTo ? scale : 1.0;
}

double textScale(const QFont& font)
{
    QFont design(font);
    design.setPixelSize(int(kDesignPixels));
    QString sample =
        QStringLiteral("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz ");
    // The Russian alphabet, capitals and small letters (U+0410 to U+044F).
    for (char16_t letter = 0x0410; letter <= 0x044F; ++letter)
        sample += QChar(letter);
    const double designWidth = QFontMetricsF(design).horizontalAdvance(sample);
    if (designWidth <= 0)
        return 1.0;
    return std::max(1.0, QFontMetricsF(font).horizontalAdvance(sample) / designWidth);
}

void followDesktopFont(QWidget* root)
{
    const double scale = desktopScale();
    if (scale == 1.0 || root->property(kScaledProperty).toBool())
        return;
    root->setProperty(kScaledProperty, true);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    // The fonts the widgets set themselves, read before any grows: a grown window font
    // reaches the children at once, and a child's own font must grow from its design size,
    // not again from the grown one.
    QList<std::pair<QWidget*, int>> ownFonts;
    for (QWidget* widget : std::as_const(widgets))
        if (widget->testAttribute(Qt::WA_SetFont) && widget->font().pixelSize() > 0)
            ownFonts.append({widget, widget->font().pixelSize()});
    for (const auto& [widget, pixels] : std::as_const(ownFonts)) {
        QFont font = widget->font();
        font.setPixelSize(grown(pixels, scale));
        widget->setFont(font);
    }
    for (QWidget* widget : std::as_const(widgets)) {
        if (widget->isWindow() && widget != root)
            continue;
        const QRect place = widget->geometry();
        const QSize size = widget->size();
        growFixedSizes(widget, scale);
        if (widget == root) {
            widget->resize(grown(size.width(), scale), grown(size.height(), scale));
        } else if (!placedByLayout(widget)) {
            widget->setGeometry(grown(place.x(), scale), grown(place.y(), scale),
                                grown(place.width(), scale), grown(place.height(), scale));
        }
        // A caption's text does not grow quite in step with its font: it keeps the room it
        // needs, growing to the right.
        const bool caption =
            qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
        if (caption && !placedByLayout(widget) && widget != root &&
            widget->width() < widget->sizeHint().width() &&
            !(qobject_cast<QLabel*>(widget) && static_cast<QLabel*>(widget)->wordWrap()))
            widget->resize(widget->sizeHint().width(), widget->height());
        // Rows drawn at a fixed height, as the grid's.
        if (auto* header = qobject_cast<QHeaderView*>(widget);
            header && header->orientation() == Qt::Vertical)
            header->setDefaultSectionSize(grown(header->defaultSectionSize(), scale));
    }
}

} // namespace albarium
