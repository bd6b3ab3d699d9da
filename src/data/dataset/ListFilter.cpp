#include "ListFilter.h"

#include "DataSet.h"
#include "FoldedRows.h"

namespace albarium {

namespace {

// Enough answers for Backspace through a few words; their rows are a few bytes each.
constexpr std::size_t kKeptAnswers = 12;

} // namespace

ListFilter::ListFilter(DataSet* dataSet, QObject* parent) : QObject(parent), m_dataSet(dataSet)
{
    // One search at a time: a newer one waits only for the older one to notice its stop.
    m_pool.setMaxThreadCount(1);
    // Answers over a snapshot that is gone would only keep its folded texts in memory.
    connect(dataSet, &DataSet::afterOpen, this, [this] { m_answers.clear(); });
    connect(dataSet, &DataSet::afterClose, this, [this] { m_answers.clear(); });
    connect(dataSet, &DataSet::foldedRowsReady, this, [this] {
        if (m_busy && !m_stop)
            setText(m_text);
    });
}

ListFilter::~ListFilter()
{
    stopWork();
    m_pool.clear();
    m_pool.waitForDone();
}

void ListFilter::stopWork()
{
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
    m_busy = false;
}

void ListFilter::setTextNow(const QString& typed)
{
    ++m_generation;
    stopWork();
    m_text = typed;
    if (m_dataSet)
        m_dataSet->setFilter(typed);
    emit shown();
}

void ListFilter::setText(const QString& typed)
{
    ++m_generation;
    stopWork();
    m_text = typed;
    DataSet* dataSet = m_dataSet;
    if (!dataSet)
        return;
    const FilterWords words(typed);
    // Showing every row, or a closed list, needs no search.
    if (words.isEmpty() || !dataSet->Active() || words == dataSet->filterWords()) {
        dataSet->setFilter(typed);
        emit shown();
        return;
    }
    // Made once per reading of the list, on another thread; the text is looked for once
    // they are there.
    if (!dataSet->hasFoldedRows()) {
        dataSet->prepareFoldedRows();
        m_busy = true;
        return;
    }
    std::shared_ptr<const FoldedRows> folded = dataSet->foldedRows();
    std::erase_if(m_answers, [&](const Answer& known) { return known.over != folded; });
    for (const Answer& known : m_answers)
        if (known.words == words) {
            dataSet->applyFilter(words, folded.get(), known.rows);
            emit shown();
            return;
        }
    FilterWords held;
    std::shared_ptr<const std::vector<int>> within = narrowestWithin(words, folded.get(), held);
    if (dataSet->filtered() && words.narrows(dataSet->filterWords()) &&
        (!within || dataSet->filterMatches()->size() < within->size())) {
        within = dataSet->filterMatches();
        held = dataSet->filterWords();
    }

    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    m_busy = true;
    const quint64 generation = m_generation;
    m_pool.start([this, stop, generation, words, folded, within, held] {
        std::optional<std::vector<int>> rows =
            folded->matching(words, within.get(), stop.get(), &held);
        if (!rows)
            return;
        Answer answer{words, folded, std::make_shared<const std::vector<int>>(std::move(*rows))};
        QMetaObject::invokeMethod(
            this, [this, generation, answer] { finished(generation, answer); },
            Qt::QueuedConnection);
    });
}

void ListFilter::finished(quint64 generation, const Answer& answer)
{
    remember(answer);
    // A newer text is on its way; this answer only waits for Backspace.
    if (generation != m_generation || !m_dataSet)
        return;
    m_busy = false;
    // The list was read again meanwhile: look again in what it holds now.
    if (!m_dataSet->applyFilter(answer.words, answer.over.get(), answer.rows)) {
        setText(m_text);
        return;
    }
    emit shown();
}

void ListFilter::remember(const Answer& answer)
{
    std::erase_if(m_answers, [&](const Answer& known) {
        return known.over != answer.over || known.words == answer.words;
    });
    m_answers.push_back(answer);
    // Rows kept for Backspace stay within twice the list's own row numbers.
    const auto keptRows = [this] {
        std::size_t rows = 0;
        for (const Answer& known : m_answers)
            rows += known.rows->size();
        return rows;
    };
    while (m_answers.size() > kKeptAnswers ||
           (m_answers.size() > 1 && keptRows() > 2 * answer.over->rowCount()))
        m_answers.pop_front();
}

std::shared_ptr<const std::vector<int>> ListFilter::narrowestWithin(const FilterWords& words,
                                                                    const FoldedRows* over,
                                                                    FilterWords& held) const
{
    std::shared_ptr<const std::vector<int>> best;
    for (const Answer& known : m_answers)
        if (known.over.get() == over && words.narrows(known.words) &&
            (!best || known.rows->size() < best->size())) {
            best = known.rows;
            held = known.words;
        }
    return best;
}

} // namespace albarium
