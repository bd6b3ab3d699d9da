#include "FilterWords.h"

#include "TextFold.h"

#include <QList>

#include <algorithm>

namespace albarium {

FilterWords::FilterWords(const QString& typed)
{
    // Every kind of blank (tabs, line ends, no-break spaces) parts words.
    const QString folded = foldedForMatching(typed).simplified();
    for (const QStringView word : QStringView(folded).split(u' ', Qt::SkipEmptyParts)) {
        std::string bytes = word.toString().toStdString();
        if (std::find(m_words.begin(), m_words.end(), bytes) == m_words.end())
            m_words.push_back(std::move(bytes));
    }
    // The longest word first: it lets the fewest rows through, so a row fails soonest.
    std::stable_sort(
        m_words.begin(), m_words.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

bool FilterWords::narrows(const FilterWords& wider) const
{
    return std::all_of(wider.m_words.begin(), wider.m_words.end(), [this](const std::string& w) {
        return std::any_of(m_words.begin(), m_words.end(), [&w](const std::string& mine) {
            return mine.find(w) != std::string::npos;
        });
    });
}

} // namespace albarium
