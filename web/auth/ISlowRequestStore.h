#pragma once

#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace web
{

// Where slow requests are kept for later diagnosis: the real one opens a data-access object per call.
class ISlowRequestStore
{
public:
    virtual ~ISlowRequestStore() = default;
    // False when the request could not be stored.
    virtual bool insertSlowRequest(const boost::uuids::uuid& user, std::string_view request,
                                   std::string_view requestBody, std::string_view replyText, int status,
                                   utils::Ticks duration) = 0;
};

}  // namespace web
