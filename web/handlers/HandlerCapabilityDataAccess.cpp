/*
 * Takes a data-access object from the factory and sets the token user's language on it before
 * returning it.
 */
#include "web/handlers/HandlerCapabilityDataAccess.h"

#include "db/access/IDataAccess.h"

namespace web
{

std::shared_ptr<da::IDataAccess> HandlerCapabilityDataAccess::createDataAccess(const jwt::Token& token) const
{
    auto access = m_factory.create();
    access->setLanguageId(m_users.getLanguage(token));
    return access;
}

}  // namespace web
