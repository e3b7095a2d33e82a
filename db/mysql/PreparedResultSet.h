#pragma once

#include "db/ResultSet.h"
#include "db/mysql/PreparedStatementWrapper.h"

namespace dbc::my_sql
{

// Rows of a prepared execution, stored on the client and read through typed binds.
class PreparedResultSet : public ResultSet
{
public:
    explicit PreparedResultSet(PreparedStatementWrapperPtr statement);
    ~PreparedResultSet() override;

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

protected:
    PreparedStatementWrapper& statement() noexcept { return *m_statement; }

private:
    const PreparedStatementWrapper::Column& column(std::uint32_t index);
    std::uint64_t readInteger(std::uint32_t index);
    const MYSQL_FIELD& field(std::uint32_t index);

    PreparedStatementWrapperPtr m_statement;
    MYSQL_RES* m_metadata = nullptr;
    std::uint64_t m_rows = 0;
    std::uint32_t m_columns = 0;
    std::uint64_t m_fetched = 0;
};

// The output parameters of a CALL; consumes the status result that ends the call when destroyed.
class ProcedurePreparedResultSet : public PreparedResultSet
{
public:
    using PreparedResultSet::PreparedResultSet;
    ~ProcedurePreparedResultSet() override;
};

}  // namespace dbc::my_sql
