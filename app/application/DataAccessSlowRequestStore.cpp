#include "app/application/DataAccessSlowRequestStore.h"

#include <exception>
#include <memory>

#include "common/utils/TypedUuid.h"
#include "db/access/IConsoleUsersData.h"

namespace application
{

bool DataAccessSlowRequestStore::insertSlowRequest(const boost::uuids::uuid& user, std::string_view request,
                                                   std::string_view requestBody, std::string_view replyText, int status,
                                                   utils::Ticks duration)
{
    try
    {
        const std::shared_ptr<da::IConsoleUsersData> data = m_users();
        return data && data->insertSlowRequest(utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>(user), request,
                                               requestBody, replyText, status, duration) > 0;
    }
    catch (const std::exception&)
    {
        // The reporter logs the failed insert; the database's own error was logged by the data access.
        return false;
    }
}

}  // namespace application
