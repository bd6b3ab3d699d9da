#pragma once

#include <QString>
#include <string>
#include <vector>

namespace albarium {

// What a person typed into the list's filter, as matching sees it: the words separated by
// blanks, each folded (foldedForMatching) and kept as UTF-8, the form the folded rows hold.
class FilterWords
{
public:
    FilterWords() = default;
    explicit FilterWords(const QString& typed);

    bool isEmpty() const { return m_words.empty(); }
    const std::vector<std::string>& words() const { return m_words; }
    bool operator==(const FilterWords& other) const { return m_words == other.m_words; }

    // Whether every row these words let through is also let through by `wider`: each of
    // its words is part of one of ours. Typing on, or typing another word, narrows.
    bool narrows(const FilterWords& wider) const;

private:
    std::vector<std::string> m_words;
};

} // namespace albarium
