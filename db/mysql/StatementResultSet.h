#pragma once

#include "db/mysql/ConnectionWrapper.h"
#include "db/mysql/StoredResultSet.h"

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
class StatementResultSet : public StoredResultSet
{
public:
    // Takes the stored result of the handle's last statement.
    StatementResultSet(LibMariaDBPtr library, ConnectionWrapperPtr connection);

    bool isNull(std::uint32_t index) override;
    void getBytes(std::uint32_t index, void* destination, std::size_t size) override;
    float getFloat(std::uint32_t index) override;
    std::string getString(std::uint32_t index) override;
    std::tm getDateTime(std::uint32_t index) override;
    bool next() override;

    // The text of a date, date-time or time value as the text protocol writes it. Short or malformed
    // texts leave the fields they do not reach at zero.
    static std::tm parseDateTime(std::string_view text);

private:
    std::string_view value(std::uint32_t index);
    std::uint64_t readInteger(std::uint32_t index) override;

    LibMariaDBPtr m_library;
    ConnectionWrapperPtr m_connection;
    std::unique_ptr<StatementResultSetWrapper> m_result;
    MYSQL_ROW m_row = nullptr;
    unsigned long* m_lengths = nullptr;
};

}  // namespace dbc::my_sql
