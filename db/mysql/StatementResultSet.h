#pragma once

#include "db/ResultSet.h"
#include "db/mysql/ConnectionWrapper.h"

namespace dbc::my_sql
{

// Owns a stored plain result; the bytes the client library holds for its rows are reported to the
// allocation counter of StatementResultSetBufferTag while it lives.
class StatementResultSetWrapper
{
public:
    struct StatementResultSetBufferTag
    {
    };

    StatementResultSetWrapper(LibMariaDB& library, MYSQL_RES* result);
    ~StatementResultSetWrapper();
    StatementResultSetWrapper(const StatementResultSetWrapper&) = delete;
    StatementResultSetWrapper& operator=(const StatementResultSetWrapper&) = delete;
    MYSQL_RES* get() const noexcept { return m_result; }

private:
    LibMariaDB& m_library;
    MYSQL_RES* m_result;
    std::size_t m_reportedBytes = 0;
};

// What the client library holds for stored rows, estimated from the row count and the columns' longest
// values (each value with its terminating byte and its pointer in the row).
std::size_t storedResultBytes(LibMariaDB& library, MYSQL_RES* metadata, std::uint64_t rows);

// Rows of a plain statement: values arrive as text and are converted by the getters.
class StatementResultSet : public ResultSet
{
public:
    // Takes the stored result of the handle's last statement.
    StatementResultSet(LibMariaDBPtr library, ConnectionWrapperPtr connection);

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
    std::optional<std::uint64_t> rowCount() override;

    // The text of a date, date-time or time value as the text protocol writes it. Short or malformed
    // texts leave the fields they do not reach at zero.
    static std::tm parseDateTime(std::string_view text);

private:
    std::string_view value(std::uint32_t index);
    const MYSQL_FIELD& field(std::uint32_t index);
    std::uint64_t readInteger(std::uint32_t index);

    LibMariaDBPtr m_library;
    ConnectionWrapperPtr m_connection;
    std::unique_ptr<StatementResultSetWrapper> m_result;
    std::uint64_t m_rows = 0;
    std::uint64_t m_fetched = 0;
    MYSQL_ROW m_row = nullptr;
    unsigned long* m_lengths = nullptr;
    std::uint32_t m_columns = 0;
};

}  // namespace dbc::my_sql
