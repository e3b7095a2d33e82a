#pragma once

#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "web/auth/ISlowRequestStore.h"

namespace da
{
class IDataAccessFactory;
}

namespace application
{

// Slow requests through a data-access object of their own. A database failure is a failed insert,
// never an exception: the request being timed has already been answered.
class DataAccessSlowRequestStore : public web::ISlowRequestStore
{
public:
    explicit DataAccessSlowRequestStore(da::IDataAccessFactory& factory) : m_factory(factory) {}
    bool insertSlowRequest(const boost::uuids::uuid& user, std::string_view request, std::string_view requestBody,
                           std::string_view replyText, int status, utils::Ticks duration) override;

private:
    da::IDataAccessFactory& m_factory;
};

}  // namespace application
