#pragma once

#include "ImportColumn.h"

#include <QString>
#include <vector>

namespace albarium::tools {

// A table carried over from an Access catalogue: its id first, then the columns the program
// uses. Anything else in the Access file stays behind.
struct TablePlan
{
    QString table;
    std::vector<ImportColumn> columns;
};

// CDCategory, CDType and Discana, in the order they are read and written.
const std::vector<TablePlan>& importPlans();

} // namespace albarium::tools
