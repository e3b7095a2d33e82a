#pragma once

#include <string>
#include <vector>

namespace serialization_pp
{

// One cell of a CSV row: the column's name, the current row's text and whether it is written.
struct Column
{
    std::string name;
    std::string value;
    bool include = true;
};

// The grid exports' name for a cell of the row being written.
using SerializedItem = Column;

// Adjusts a CSV row before it is written: may replace values in place and may append columns,
// which then last for that row only.
class ISerializationPostProcessor
{
public:
    virtual ~ISerializationPostProcessor() = default;
    // The result is not used by the CSV writer.
    virtual bool process(std::vector<Column>& columns) = 0;
};

}  // namespace serialization_pp
