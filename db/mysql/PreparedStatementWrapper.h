#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/mysql/ConnectionWrapper.h"
#include "db/mysql/LibMariaDB.h"

class IReporting;

namespace dbc::my_sql
{

// The server-side prepared statement with its parameter and result buffers. Result sets share it, so
// their rows stay readable after the statement object is gone.
class PreparedStatementWrapper : public std::enable_shared_from_this<PreparedStatementWrapper>
{
public:
    // The bytes the client library holds for stored result rows are counted under this tag.
    struct PreparedStatementResultBufferTag
    {
    };

    struct Parameter
    {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        unsigned long length = 0;
        my_bool isNull = 0;
    };
    struct Column
    {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
        enum_field_types type = MYSQL_TYPE_NULL;
        bool isUnsigned = false;
        unsigned long fieldLength = 0;  // the column's declared length (bits for BIT)
    };

    PreparedStatementWrapper(LibMariaDBPtr library, ConnectionWrapperPtr connection, std::string sql, IReporting& sink);
    ~PreparedStatementWrapper();

    // Makes the handle and prepares the text on the server.
    void prepare();
    // Binds, streams the pending long parameters (then forgets them) and executes.
    void execute(std::vector<std::pair<std::uint32_t, std::istream*>>& longParameters);
    // Closes the server-side statement; the next execution prepares it again.
    void close();

    MYSQL_STMT* handle() const noexcept { return m_stmt; }
    const std::string& sqlText() const noexcept { return m_sql; }
    LibMariaDB& library() const noexcept { return *m_library; }
    ConnectionWrapper& connection() const noexcept { return *m_connection; }
    [[noreturn]] void raise() const;

    std::vector<MYSQL_BIND>& parameterBinds() noexcept { return m_parameterBinds; }
    std::vector<Parameter>& parameters() noexcept { return m_parameters; }

    // Makes one result bind per column of the metadata, sized from the stored maximum lengths.
    void bindResults(MYSQL_RES* metadata);
    std::vector<Column>& columns() noexcept { return m_columns; }
    // A new result was stored (the previous one is gone): report its bytes in place of the old ones.
    void reportStoredResult(std::size_t bytes);

private:
    LibMariaDBPtr m_library;
    ConnectionWrapperPtr m_connection;
    std::string m_sql;
    MYSQL_STMT* m_stmt = nullptr;
    IReporting& m_sink;
    std::vector<MYSQL_BIND> m_parameterBinds;
    std::vector<Parameter> m_parameters;
    std::vector<MYSQL_BIND> m_resultBinds;
    std::vector<Column> m_columns;
    bool m_parametersMade = false;
    std::size_t m_reportedResultBytes = 0;
};

using PreparedStatementWrapperPtr = std::shared_ptr<PreparedStatementWrapper>;

}  // namespace dbc::my_sql
