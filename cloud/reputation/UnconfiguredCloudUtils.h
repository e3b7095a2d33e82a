#pragma once

#include "cloud/reputation/ICloudUtils.h"

namespace cloudutils
{

// The reputation client while the service's host is still the built-in placeholder: it asks nobody, and
// every query answers kReputationServiceNotConfigured at once, so that neither the collector nor the
// connectivity check retries a host that resolves nowhere.
class UnconfiguredCloudUtils : public ICloudUtils
{
public:
    int getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, CloudDataMap& results) override;
    int checkConnection() override;
};

}  // namespace cloudutils
