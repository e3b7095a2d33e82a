#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace rulez
{

// How long the response actions that rules trigger on a computer are tracked, by action flag; the
// key of all expiring actions stands for "All". The user of the map looks an action up first,
// then "All", and takes 0 without either.
using ActionsExpirations = std::unordered_map<std::uint32_t, utils::Ticks>;

// Parses "KillProcess,2h,All,1d": pairs of an expiring action's name (any case) or exactly "All",
// and a duration. Throws std::runtime_error for anything else.
ActionsExpirations parseActionsExpirations(std::string_view text);

// The role's "ActionsExpirations" setting with the built-in defaults where it sets no "All"; the
// defaults alone, reported, when the setting cannot be read. Never throws.
ActionsExpirations loadActionsExpirations(const utils::ConfigurationManager& configuration, IReporting& reporting);

}  // namespace rulez
