/*
 * Picks the SQL text that names a column in a phase.
 */
#include "web/grid/ColumnInfo.h"

#include <fmt/format.h>

namespace json_generator
{

std::string columnReference(const ColumnInfo& column, SessionPhase phase)
{
    // The table is tried first, so it wins when the phase has an expression too.
    std::string table = column.table.text(phase);
    if (!table.empty())
        return fmt::format("{}.{}", table, column.columnId.text(phase));
    std::string expression = column.expression.text(phase);
    if (!expression.empty())
        return fmt::format("({})", expression);
    return column.columnId.text(phase);
}

}  // namespace json_generator
