/*
 * Streams a result set to a text file in a single forward pass, which leaves the rows consumed.
 */
#include "db/access/ResultSetCsv.h"

#include <fstream>

#include "db/ResultSet.h"

namespace da
{

bool writeResultSetCsv(const std::filesystem::path& file, dbc::ResultSet& rows)
{
    // Binary mode keeps each line end a single '\n' on Windows too.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::uint32_t columns = rows.columnCount();
    for (std::uint32_t i = 0; i < columns; ++i)
        out << (i ? "," : "") << rows.columnName(i);
    out << '\n';
    while (rows.next())
    {
        for (std::uint32_t i = 0; i < columns; ++i)
            out << (i ? "," : "") << rows.getString(i);
        out << '\n';
    }
    return static_cast<bool>(out);
}

}  // namespace da
