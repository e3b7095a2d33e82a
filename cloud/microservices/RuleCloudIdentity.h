#pragma once

#include <boost/uuid/uuid.hpp>

namespace microservice_api
{

// The cloud identity of the rule that ordered a remediation; definitionUuid is nil for a rule without one.
struct RuleCloudIdentity
{
    boost::uuids::uuid definitionUuid{};
    boost::uuids::uuid uuid{};
};

}  // namespace microservice_api
