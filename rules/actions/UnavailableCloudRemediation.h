#pragma once

#include "rules/actions/ICloudRemediation.h"

namespace rules
{

// The cloud remediation of a server that has no cloud rule service to send blocks to: every block is
// refused with a reason the rule actions log.
class UnavailableCloudRemediation final : public ICloudRemediation
{
public:
    void blockHashes(const utils::UniqueModuleIdentifier&, const boost::uuids::uuid&, const events::CloudRuleIdentity&,
                     bool) override
    {
        throw CloudRemediationError("this server has no cloud remediation service; the hash is not blocked");
    }
};

}  // namespace rules
