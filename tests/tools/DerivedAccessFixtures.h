#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

// What the Access files that tests/data/derive-fixtures.py makes from the fixture hold.
namespace derivedfixtures {

inline const QString kOutsideTheBmp = QStringLiteral("Albarium-access2000-nonbmp.mdb");

inline QString memo1()
{
    return QStringLiteral("Установочный диск.\r\nСерийный номер — на коробке.\r\n"
                          "Line 3: English text, \"quoted\".\r\nСтрока 4: конец");
}

inline QString memo7()
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines.append(QStringLiteral("%1. Композиция номер %1 — исполнитель неизвестен")
                         .arg(i, 2, 10, QLatin1Char('0')));
    return lines.join(QStringLiteral("\r\n"));
}

// A text of the fixture whose UTF-16 code units were overwritten by surrogate pairs.
struct ChangedText
{
    const char* name;
    QString table;
    qint64 id;
    QString column;
    QString text;
};

inline std::vector<ChangedText> changedTexts()
{
    QString long7 = memo7();
    // The first of MEMO-7's LVAL rows holds 4072 bytes, its code units 0 to 2035: the second
    // pair is split between the two rows.
    long7.replace(0, 2, QStringLiteral("🎼"));
    long7.replace(2035, 2, QStringLiteral("𝄞"));
    long7.replace(long7.size() - 2, 2, QStringLiteral("𠮷"));
    return {
        {"category name", QStringLiteral("CDCategory"), 6, QStringLiteral("CategoryName"),
         QStringLiteral("Арх📦")},
        {"number", QStringLiteral("Discana"), 4, QStringLiteral("Number"), QStringLiteral("💿")},
        {"name ending in a pair", QStringLiteral("Discana"), 4, QStringLiteral("Name"),
         QStringLiteral("Фильм: Брат🎬")},
        {"name", QStringLiteral("Discana"), 7, QStringLiteral("Name"),
         QStringLiteral("Кино — Группа крови (🎵3)")},
        {"comment in its row", QStringLiteral("Discana"), 9, QStringLiteral("Comment"),
         QStringLiteral("Сканы📨письма; разное")},
        {"comment in one LVAL row", QStringLiteral("Discana"), 1, QStringLiteral("Comment"),
         memo1().replace(QStringLiteral("диск."), QStringLiteral("💽💽."))},
        {"comment in a chain of LVAL rows", QStringLiteral("Discana"), 7, QStringLiteral("Comment"),
         long7},
    };
}

// The rows of a test over every changed text: table, id, column and the exact text.
inline void addChangedTextRows()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    for (const ChangedText& changed : changedTexts())
        QTest::newRow(changed.name)
            << changed.table << changed.id << changed.column << changed.text;
}

} // namespace derivedfixtures
