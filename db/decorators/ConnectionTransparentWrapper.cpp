#include "db/decorators/ConnectionTransparentWrapper.h"

#include "db/decorators/PreparedStatementTransparentWrapper.h"
#include "db/decorators/StatementTransparentWrapper.h"

namespace dbc
{

ConnectionTransparentWrapper::ConnectionTransparentWrapper(std::shared_ptr<Connection> wrapped)
    : ConnectionTransparentWrapperBase(std::move(wrapped))
{
}

PreparedStatementPtr ConnectionTransparentWrapper::prepareStatement(const SqlRequest& request)
{
    return makePreparedStatement<PreparedStatementTransparentWrapper>(m_wrapped->prepareStatement(request));
}

StatementPtr ConnectionTransparentWrapper::createStatement()
{
    return std::make_unique<StatementTransparentWrapper>(m_wrapped->createStatement());
}

}  // namespace dbc
