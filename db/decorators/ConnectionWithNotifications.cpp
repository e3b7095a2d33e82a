#include "db/decorators/ConnectionWithNotifications.h"

#include "db/SQLException.h"
#include "db/decorators/IDatabaseFullHandler.h"
#include "db/decorators/PreparedStatementTransparentWrapper.h"
#include "db/decorators/StatementTransparentWrapper.h"

namespace dbc
{

namespace
{

template <typename Call>
auto notifyingOnFull(IDatabaseFullHandler& handler, Call&& call)
{
    try
    {
        return call();
    }
    catch (const SQLException& e)
    {
        if (e.isOutOfSpace())
        {
            try
            {
                handler.onFullDatabase(e.isTableFull());
            }
            catch (...)  // the database's own error is what the caller must see
            {
            }
        }
        throw;
    }
}

class StatementWithNotifications : public StatementTransparentWrapper
{
public:
    StatementWithNotifications(StatementPtr wrapped, IDatabaseFullHandler* handler)
        : StatementTransparentWrapper(std::move(wrapped)), m_handler(handler)
    {
    }

    bool execute(const SqlRequest& request) override
    {
        return notifyingOnFull(*m_handler, [&] { return wrapped().execute(request); });
    }
    std::uint64_t executeUpdate(const SqlRequest& request) override
    {
        return notifyingOnFull(*m_handler, [&] { return wrapped().executeUpdate(request); });
    }
    ResultSetPtr executeQuery(const SqlRequest& request) override
    {
        return notifyingOnFull(*m_handler, [&] { return wrapped().executeQuery(request); });
    }

private:
    IDatabaseFullHandler* m_handler;
};

class PreparedStatementWithNotifications : public PreparedStatementTransparentWrapper
{
public:
    PreparedStatementWithNotifications(PreparedStatementPtr wrapped, IDatabaseFullHandler* handler)
        : PreparedStatementTransparentWrapper(std::move(wrapped)), m_handler(handler)
    {
    }

    std::uint64_t executeUpdate() override
    {
        return notifyingOnFull(*m_handler, [&] { return wrapped().executeUpdate(); });
    }
    ResultSetPtr executeQuery() override
    {
        return notifyingOnFull(*m_handler, [&] { return wrapped().executeQuery(); });
    }
    ResultSetPtr executeProcedure() override
    {
        return notifyingOnFull(*m_handler, [&] { return wrapped().executeProcedure(); });
    }

private:
    IDatabaseFullHandler* m_handler;
};

}  // namespace

ConnectionWithNotifications::ConnectionWithNotifications(std::shared_ptr<Connection> wrapped,
                                                         IDatabaseFullHandler* handler)
    : ConnectionTransparentWrapper(std::move(wrapped)), m_handler(handler)
{
}

PreparedStatementPtr ConnectionWithNotifications::prepareStatement(const SqlRequest& request)
{
    return makePreparedStatement<PreparedStatementWithNotifications>(wrapped().prepareStatement(request), m_handler);
}

StatementPtr ConnectionWithNotifications::createStatement()
{
    return std::make_unique<StatementWithNotifications>(wrapped().createStatement(), m_handler);
}

std::int32_t ConnectionWithNotifications::bulkCopy(std::string_view table, std::string_view dataFile,
                                                   std::string_view columns)
{
    return notifyingOnFull(*m_handler, [&] { return wrapped().bulkCopy(table, dataFile, columns); });
}

}  // namespace dbc
