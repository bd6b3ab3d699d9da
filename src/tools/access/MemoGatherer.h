#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace albarium::tools {

// Whole pages of an Access file, by number.
class PageSource
{
public:
    virtual ~PageSource() = default;
    virtual quint32 pageCount() const = 0;
    virtual std::size_t pageSize() const = 0;
    // The page's bytes (pageSize() of them, valid until the next call), or nullptr when the
    // page cannot be read.
    virtual const unsigned char* page(quint32 number) = 0;
};

// The stored bytes of memo fields, which may lie in LVAL pages away from their row, each
// LVAL row of a chain starting with the pointer to the next. A memo whose pages do not hold
// the whole text, whose chain comes back to a row already read, or that states more text
// than the file holds is refused as damaged: libmdb gives such a memo shortened, empty or
// repeated.
class MemoGatherer
{
public:
    // path names the file and place the field («таблица Discana, строка 6 (IDDisc 7), поле
    // Comment») in messages. visited keeps the LVAL rows read (page * 256 + row) for as long
    // as the file is read: every row belongs to one memo, so no row is read twice.
    MemoGatherer(PageSource& pages, std::unordered_set<quint32>& visited, QString path,
                 std::function<QString()> place);

    // Replaces stored with the bytes of the memo whose field (in its row) is given.
    void gather(const unsigned char* field, std::size_t size, std::string& stored);

    // A memo stored in more bytes than this, far more than anyone types, is refused rather
    // than read into memory whole.
    static constexpr std::size_t kLongestText = 64 * 1024 * 1024;

private:
    std::string_view lvalRow(quint32 pointer);
    [[noreturn]] void cutShort(std::size_t found, std::size_t length);
    [[noreturn]] void damaged(const QString& reason);

    PageSource& m_pages;
    std::unordered_set<quint32>& m_visited;
    QString m_path;
    std::function<QString()> m_place;
};

} // namespace albarium::tools
