/*
 * Turns the cloud's numeric response actions into block and clean flags, one entry for each action
 * with a known number. The target UUID is parsed first, so a malformed one throws before any
 * action is read or logged.
 */
#include "web/util/BlockedExecutableTargets.h"

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "common/reporting/IReporting.h"

namespace web
{

BlockedExecutableTargets convertBlockedExecutableTargets(const BlockedExecutableResponse& response,
                                                         IReporting& reporting)
{
    BlockedExecutableTargets converted;
    converted.target = boost::uuids::string_generator()(response.targetUuid);
    for (const auto& action : response.actions)
    {
        BlockedExecutableEntry entry;
        // A missing digest becomes empty text, in the entry and in the error message alike.
        entry.sha1 = action.sha1.value_or(std::string());
        entry.sha256 = action.sha256.value_or(std::string());
        if (action.responseAction < 0 || action.responseAction > 2)
        {
            reporting.error("Failed to parse response action for hash [SHA1: {}; SHA256: {}]: {}", entry.sha1,
                            entry.sha256, fmt::format("Unknown response action: {}", action.responseAction));
            continue;
        }
        // 0 gives neither flag, 1 gives block, 2 gives block and clean; an entry with 0 is still
        // added.
        entry.block = action.responseAction != 0;
        entry.clean = action.responseAction == 2;
        converted.entries.push_back(std::move(entry));
    }
    return converted;
}

}  // namespace web
