#pragma once

#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/BanHashInfo.h"

class IReporting;

namespace blocked_entities::executables::v1
{
class TargetResponseActions;
}  // namespace blocked_entities::executables::v1

namespace microservice
{

// The cloud's blocking decisions for one static group or device.
struct TargetBanHashes
{
    boost::uuids::uuid targetUuid{};
    std::vector<da::BanHashInfo> hashes;
};

// One entry per response action, in order; an action the server does not know is logged and skipped. Throws
// std::runtime_error for a malformed target UUID.
TargetBanHashes toTargetBanHashes(const blocked_entities::executables::v1::TargetResponseActions& actions,
                                  IReporting& reporting);

}  // namespace microservice
