#pragma once

#include <cstdint>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace remediations
{

// The console user a remediation runs for, as the console's own tasks name their creator. Rule actions and
// synchronisations run without one.
struct RemediationCaller
{
    std::string account;
    boost::uuids::uuid user{};
    std::int32_t languageId = 0;
};

}  // namespace remediations
