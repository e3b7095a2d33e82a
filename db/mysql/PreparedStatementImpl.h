#pragma once

#include <utility>
#include <vector>

#include "db/PreparedStatement.h"
#include "db/SqlRequest.h"
#include "db/mysql/PreparedStatementWrapper.h"

class IReporting;

namespace dbc::my_sql
{

// A server-side prepared statement with typed parameter binds; long values go to the server in pieces.
class PreparedStatementImpl : public PreparedStatement
{
public:
    // Prepares the text on the server.
    PreparedStatementImpl(LibMariaDBPtr library, ConnectionWrapperPtr connection, const SqlRequest& request,
                          IReporting& sink);
    ~PreparedStatementImpl() override;

    void setDateTime(std::uint32_t index, const std::tm& value, DateTimeKind kind) override;
    void setBool(std::uint32_t index, bool value) override;
    void setInt64(std::uint32_t index, std::int64_t value) override;
    void setUInt64(std::uint32_t index, std::uint64_t value) override;
    void setBytes(std::uint32_t index, const void* data, std::size_t size) override;
    void setBlob(std::uint32_t index, std::istream& stream) override;
    void setUInt32(std::uint32_t index, std::uint32_t value) override;
    void setInt32(std::uint32_t index, std::int32_t value) override;
    void setNull(std::uint32_t index) override;
    void setNullBinary(std::uint32_t index) override;
    void setString(std::uint32_t index, std::string_view value) override;
    void setWString(std::uint32_t index, std::u16string_view value) override;
    std::uint64_t executeUpdate() override;
    ResultSetPtr executeQuery() override;
    ResultSetPtr executeProcedure() override;
    ResultSetPtr nextResultSet() override;

    PreparedStatementWrapper& wrapper() noexcept { return *m_wrapper; }

private:
    // Copies size bytes into the parameter's buffer (grown to exactly size when too small) and types it.
    void bindValue(std::uint32_t index, enum_field_types type, bool isUnsigned, const void* data, std::size_t size,
                   std::size_t bufferBytes);
    PreparedStatementWrapper::Parameter& parameter(std::uint32_t index);
    void forgetLongParameter(std::uint32_t index);
    // Skips results without columns; false when none is left.
    bool skipToResultWithColumns();

    LibMariaDBPtr m_library;
    ConnectionWrapperPtr m_connection;
    PreparedStatementWrapperPtr m_wrapper;
    std::vector<std::pair<std::uint32_t, std::istream*>> m_longParameters;
};

}  // namespace dbc::my_sql
