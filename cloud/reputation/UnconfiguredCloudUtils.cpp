/*
 * Both queries return the same fixed status without touching their arguments, so results stays as
 * passed in.
 */
#include "cloud/reputation/UnconfiguredCloudUtils.h"

namespace cloudutils
{

int UnconfiguredCloudUtils::getCloudData(std::span<const utils::UniqueModuleIdentifier>, CloudDataMap&)
{
    return kReputationServiceNotConfigured;
}

int UnconfiguredCloudUtils::checkConnection()
{
    return kReputationServiceNotConfigured;
}

}  // namespace cloudutils
