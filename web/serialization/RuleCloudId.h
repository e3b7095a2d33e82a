#pragma once

#include <boost/uuid/uuid.hpp>

namespace utils
{
class ISerializer;
}

namespace web
{

// The identity that the cloud rule management gives a rule, kept with every alarm the rule raised. A
// nil UUID means that part of the identity is absent.
struct RuleCloudId
{
    boost::uuids::uuid definitionUuid{};
    boost::uuids::uuid ruleUuid{};
};

// {"uuid": ..., "definitionUuid": ...}: the rule first, as the alarm readers expect; a nil UUID is null.
utils::ISerializer& writeRuleCloudId(utils::ISerializer& serializer, const RuleCloudId& id);

}  // namespace web
