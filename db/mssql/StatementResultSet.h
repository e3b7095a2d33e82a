#pragma once

#include <sql.h>

#include <cstdint>
#include <vector>

#include "db/ResultSet.h"
#include "db/mssql/StatementWrapper.h"

namespace dbc::ms_sql
{

// The current result of a statement handle. Columns are bound once into one row buffer; long values
// (the `max` types) have buffers of their own that grow when a value outgrows them.
class StatementResultSet : public ResultSet
{
public:
    // Binds every column of the handle's current result and takes ownership of its cursor.
    // Without a current result (hasResult false) the result set is empty and leaves the handle alone.
    explicit StatementResultSet(StatementWrapperPtr statement, bool hasResult = true);
    ~StatementResultSet() override;

    bool isNull(std::uint32_t index) override;
    void getBytes(std::uint32_t index, void* destination, std::size_t size) override;
    std::unique_ptr<std::istream> getStream(std::uint32_t index) override;
    std::int64_t getInt64(std::uint32_t index) override;
    std::uint64_t getUInt64(std::uint32_t index) override;
    float getFloat(std::uint32_t index) override;
    std::string getString(std::uint32_t index) override;
    std::u16string getWString(std::uint32_t index) override;
    std::string columnTableName(std::uint32_t index) override;
    std::string columnName(std::uint32_t index) override;
    std::string columnOriginalName(std::uint32_t index) override;
    ColumnType columnType(std::uint32_t index) override;
    std::uint32_t columnCount() override;
    std::tm getDateTime(std::uint32_t index) override;
    bool next() override;
    std::optional<std::uint64_t> rowCount() override { return std::nullopt; }

    // Buffer size of a long column's own buffer before its first value; exposed for tests.
    static constexpr std::size_t kLongColumnBuffer = 8000;
    // Current buffer size of a column (its own buffer for long columns).
    std::size_t bufferLength(std::uint32_t index) const { return m_columns.at(index).length; }

private:
    struct Column
    {
        std::uint64_t length = 0;
        std::int64_t offset = -1;
        SQLSMALLINT cType = 0;
        SQLLEN indicator = SQL_NULL_DATA;
        std::vector<char> own;
    };

    const Column& column(std::uint32_t index) const;
    const char* data(const Column& c) const;
    // Bytes of the value that are in the buffer (without terminator).
    std::size_t valueLength(const Column& c) const;
    std::size_t terminatedLength(const Column& c) const;
    std::string attributeText(std::uint32_t index, SQLUSMALLINT field);
    void bindColumn(std::uint32_t index);

    StatementWrapperPtr m_statement;
    SQLSMALLINT m_columnCount = 0;
    std::vector<Column> m_columns;
    std::vector<char> m_row;
};

}  // namespace dbc::ms_sql
