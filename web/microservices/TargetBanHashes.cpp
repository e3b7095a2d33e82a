/*
 * Converts one target's response actions from their protobuf message into ban-hash records,
 * reading the target's UUID first and then building one record per action from its hashes and its
 * action code.
 */
#include "web/microservices/TargetBanHashes.h"

#include "blocked_entities/executables/v1/state_service.pb.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"

namespace microservice
{

TargetBanHashes toTargetBanHashes(const blocked_entities::executables::v1::TargetResponseActions& actions,
                                  IReporting& reporting)
{
    namespace be = blocked_entities::executables::v1;
    TargetBanHashes result;
    result.targetUuid = utils::parseUuid(actions.target_uuid());
    for (const auto& action : actions.response_actions())
    {
        da::BanHashInfo info;
        if (action.has_hashes() && action.hashes().has_sha1())
            info.sha1 = action.hashes().sha1().hex_digest();
        if (action.has_hashes() && action.hashes().has_sha256())
            info.sha256 = action.hashes().sha256().hex_digest();
        switch (action.response_action())
        {
        // An unspecified action still yields an entry, with neither flag touched here. Only the
        // default branch drops an action: its continue skips the push_back after the switch, while
        // break reaches it.
        case be::RESPONSE_ACTION_UNSPECIFIED:
            break;
        case be::RESPONSE_ACTION_BLOCK_ONLY:
            info.blocked = true;
            break;
        case be::RESPONSE_ACTION_BLOCK_AND_CLEAN:
            info.blocked = true;
            info.shouldClean = true;
            break;
        default:
            reporting.error("Failed to parse response action for hash [SHA1: {}; SHA256: {}]: {}", info.sha1,
                            info.sha256, fmt::format("Unknown response action: {}", action.response_action()));
            continue;
        }
        // A hash that the message lacks leaves its field as BanHashInfo initialises it, so an
        // entry may carry one digest or none.
        result.hashes.push_back(std::move(info));
    }
    return result;
}

}  // namespace microservice
