#pragma once

#include <optional>

#include <boost/uuid/uuid.hpp>

namespace kelvo_incidents
{

// An incident of the cloud incident service and, when the reference names it, the tenant it lives in.
struct IncidentId
{
    boost::uuids::uuid uuid{};
    std::optional<boost::uuids::uuid> tenantUuid;
};

}  // namespace kelvo_incidents
