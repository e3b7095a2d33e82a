#pragma once

#include "db/ResultSet.h"
#include "db/mysql/LibMariaDB.h"

namespace dbc::my_sql
{

// What the results stored on the client share, whether their values arrive as text or through typed
// binds: the columns' metadata, the row count, and the getters that follow from the integer reader.
class StoredResultSet : public ResultSet
{
public:
    std::unique_ptr<std::istream> getStream(std::uint32_t index) override;
    std::int64_t getInt64(std::uint32_t index) override;
    std::uint64_t getUInt64(std::uint32_t index) override;
    std::u16string getWString(std::uint32_t index) override;
    std::string columnTableName(std::uint32_t index) override;
    std::string columnName(std::uint32_t index) override;
    std::string columnOriginalName(std::uint32_t index) override;
    ColumnType columnType(std::uint32_t index) override;
    std::uint32_t columnCount() override;
    std::optional<std::uint64_t> rowCount() override;

protected:
    // The stored result's metadata, which the subclass owns and keeps while it lives.
    void setStoredResult(LibMariaDB& library, MYSQL_RES* metadata, std::uint64_t rows, std::uint32_t columns);
    // Out of range throws std::out_of_range.
    void checkIndex(std::uint32_t index) const;
    const MYSQL_FIELD& field(std::uint32_t index);
    // The column's value as an integer, 0 for NULL.
    virtual std::uint64_t readInteger(std::uint32_t index) = 0;

    std::uint64_t m_rows = 0;
    std::uint32_t m_columns = 0;
    std::uint64_t m_fetched = 0;

private:
    LibMariaDB* m_fieldsLibrary = nullptr;
    MYSQL_RES* m_fields = nullptr;
};

}  // namespace dbc::my_sql
