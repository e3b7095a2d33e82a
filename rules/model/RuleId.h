#pragma once

#include <cstdint>
#include <variant>

#include <boost/uuid/uuid.hpp>

namespace rules
{

// A rule or exclusion is known either by its database id or, when it comes from the cloud rule
// service, by a UUID.
using RuleId = std::variant<std::int32_t, boost::uuids::uuid>;

// The database id, or -1 for a UUID. Hit counts, statements and log lines need a plain number.
// A valueless identifier is a programming error and throws std::bad_variant_access.
std::int32_t databaseIdOf(const RuleId& id);

}  // namespace rules
