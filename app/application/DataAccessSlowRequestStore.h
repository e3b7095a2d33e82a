#pragma once

#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "web/auth/ISlowRequestStore.h"

namespace da
{
class IConsoleUsersData;
}  // namespace da

namespace application
{

// Slow requests through a data-access object of their own. A database failure is a failed insert,
// never an exception: the request being timed has already been answered.
class DataAccessSlowRequestStore : public web::ISlowRequestStore
{
public:
    explicit DataAccessSlowRequestStore(da::DataAreaSupplier<da::IConsoleUsersData> users) : m_users(std::move(users))
    {
    }
    // The factory's objects; the factory outlives the store.
    explicit DataAccessSlowRequestStore(da::IDataAccessFactory& factory)
        : DataAccessSlowRequestStore(da::supplyDataArea<da::IConsoleUsersData>(factory))
    {
    }
    bool insertSlowRequest(const boost::uuids::uuid& user, std::string_view request, std::string_view requestBody,
                           std::string_view replyText, int status, utils::Ticks duration) override;

private:
    da::DataAreaSupplier<da::IConsoleUsersData> m_users;
};

}  // namespace application
