#pragma once

#include "db/mysql/PreparedStatementWrapper.h"
#include "db/mysql/StoredResultSet.h"

namespace dbc::my_sql
{

// Rows of a prepared execution, stored on the client and read through typed binds.
class PreparedResultSet : public StoredResultSet
{
public:
    explicit PreparedResultSet(PreparedStatementWrapperPtr statement);
    ~PreparedResultSet() override;

    bool isNull(std::uint32_t index) override;
    void getBytes(std::uint32_t index, void* destination, std::size_t size) override;
    float getFloat(std::uint32_t index) override;
    std::string getString(std::uint32_t index) override;
    std::tm getDateTime(std::uint32_t index) override;
    bool next() override;

protected:
    PreparedStatementWrapper& statement() noexcept { return *m_statement; }

private:
    const PreparedStatementWrapper::Column& column(std::uint32_t index);
    std::uint64_t readInteger(std::uint32_t index) override;

    PreparedStatementWrapperPtr m_statement;
    MYSQL_RES* m_metadata = nullptr;
};

// The output parameters of a CALL; consumes the status result that ends the call when destroyed.
class ProcedurePreparedResultSet : public PreparedResultSet
{
public:
    using PreparedResultSet::PreparedResultSet;
    ~ProcedurePreparedResultSet() override;
};

}  // namespace dbc::my_sql
