#pragma once

#include <sql.h>

#include <cstdint>
#include <vector>

#include "db/PreparedStatement.h"
#include "db/SqlRequest.h"
#include "db/mssql/StatementWrapper.h"

namespace dbc::ms_sql
{

// A prepared text whose parameters keep their buffers across executions; a parameter is bound again
// only when a value needs more room or another C type.
class PreparedStatementImpl : public PreparedStatement
{
public:
    PreparedStatementImpl(const ConnectionWrapperPtr& session, const SqlRequest& request);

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
    ResultSetPtr nextResultSet() override { return nullptr; }

    std::uint16_t parameterCount() const noexcept { return m_parameterCount; }
    // Capacity of a parameter's buffer and how often it was bound; for tests of buffer reuse.
    std::uint32_t parameterCapacity(std::uint32_t index) const { return m_slots.at(index).capacity; }
    std::uint32_t parameterBindCount(std::uint32_t index) const { return m_slots.at(index).bindCount; }

private:
    struct Slot
    {
        SQLSMALLINT cType = 0;
        std::uint32_t capacity = 0;
        SQLLEN indicator = 0;
        std::unique_ptr<char[]> buffer;
        std::uint32_t bindCount = 0;
    };

    // Makes room for a value of the C type and size and returns the slot's buffer (null for no room).
    char* prepareSlot(std::uint32_t index, SQLSMALLINT cType, std::size_t size, SQLLEN indicator);
    void setValue(std::uint32_t index, SQLSMALLINT cType, const void* data, std::size_t size, SQLLEN indicator);
    void prepare();
    void executePrepared();

    StatementWrapperPtr m_statement;
    ConnectionWrapperPtr m_session;
    SqlRequest m_request;
    std::uint16_t m_parameterCount = 0;
    std::vector<Slot> m_slots;
};

}  // namespace dbc::ms_sql
