/*
 * The fixed list of Access tables and columns to carry over. It is built on the first call and
 * shared by every later caller. In each table the id column comes first, as
 * CatalogueWriter::beginTable expects.
 */
#include "ImportPlan.h"

namespace albarium::tools {

const std::vector<TablePlan>& importPlans()
{
    using Kind = ImportColumn::Kind;
    // A function-local static, so callers may keep references into it for the whole run.
    static const std::vector<TablePlan> all = {
        {QStringLiteral("CDCategory"),
         {{QStringLiteral("IDCategory"), Kind::Integer},
          {QStringLiteral("CategoryName"), Kind::Text}}},
        {QStringLiteral("CDType"),
         {{QStringLiteral("IDType"), Kind::Integer}, {QStringLiteral("TypeName"), Kind::Text}}},
        {QStringLiteral("Discana"),
         {{QStringLiteral("IDDisc"), Kind::Integer},
          {QStringLiteral("Number"), Kind::Text},
          {QStringLiteral("Name"), Kind::Text},
          {QStringLiteral("Category"), Kind::Integer},
          {QStringLiteral("Type"), Kind::Integer},
          {QStringLiteral("Comment"), Kind::Text}}},
    };
    return all;
}

} // namespace albarium::tools
