#pragma once

#include <QString>

namespace albarium::tools {

// A column carried over from an Access table into the new catalogue.
struct ImportColumn
{
    enum class Kind
    {
        Integer,
        Text
    };
    QString name;
    Kind kind;
};

} // namespace albarium::tools
