#include "db/mysql/StoredResultSet.h"

#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "db/mysql/ColumnTypes.h"

namespace dbc::my_sql
{

void StoredResultSet::setStoredResult(LibMariaDB& library, MYSQL_RES* metadata, std::uint64_t rows,
                                      std::uint32_t columns)
{
    m_fieldsLibrary = &library;
    m_fields = metadata;
    m_rows = rows;
    m_columns = columns;
}

void StoredResultSet::checkIndex(std::uint32_t index) const
{
    if (index >= m_columns)
        throw std::out_of_range(fmt::format("Column index {} out of range", index));
}

const MYSQL_FIELD& StoredResultSet::field(std::uint32_t index)
{
    checkIndex(index);
    return *m_fieldsLibrary->mysql_fetch_field_direct(m_fields, index);
}

std::unique_ptr<std::istream> StoredResultSet::getStream(std::uint32_t index)
{
    return std::make_unique<std::istringstream>(getString(index));
}

std::int64_t StoredResultSet::getInt64(std::uint32_t index)
{
    return static_cast<std::int64_t>(readInteger(index));
}

std::uint64_t StoredResultSet::getUInt64(std::uint32_t index)
{
    return readInteger(index);
}

std::u16string StoredResultSet::getWString(std::uint32_t index)
{
    return utils::toWideReplacing(getString(index));
}

std::string StoredResultSet::columnTableName(std::uint32_t index)
{
    const auto& f = field(index);
    return f.table ? f.table : "";
}

std::string StoredResultSet::columnName(std::uint32_t index)
{
    const auto& f = field(index);
    return f.name ? f.name : "";
}

std::string StoredResultSet::columnOriginalName(std::uint32_t index)
{
    const auto& f = field(index);
    return f.org_name ? f.org_name : "";
}

ColumnType StoredResultSet::columnType(std::uint32_t index)
{
    return toColumnType(field(index).type);
}

std::uint32_t StoredResultSet::columnCount()
{
    return m_columns;
}

std::optional<std::uint64_t> StoredResultSet::rowCount()
{
    return m_rows;
}

}  // namespace dbc::my_sql
