/*
 * Keeps a NULL column distinct from an empty text, which getString alone would merge.
 */
#include "db/ResultSet.h"

namespace dbc
{

std::optional<std::string> getOptionalString(ResultSet& resultSet, std::uint32_t index)
{
    if (resultSet.isNull(index))
        return std::nullopt;
    return resultSet.getString(index);
}

}  // namespace dbc
