#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/errors/DomainError.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/TriggeredRuleInfo.h"

namespace rules
{

// A refusal or failure of the cloud remediation service; its text is what the caller logs.
class CloudRemediationError : public utils::DomainError
{
public:
    explicit CloudRemediationError(const std::string& message)
        : utils::DomainError(utils::ErrorCode::Unavailable, message)
    {
    }
};

// The cloud remediation client used for hash blocking once rules and exclusions live in the cloud.
class ICloudRemediation
{
public:
    virtual ~ICloudRemediation() = default;

    // Blocks the executable with `hashes` on the computer for the rule, cleaning it when asked; each
    // call runs under an operation context of its own. Throws CloudRemediationError.
    virtual void blockHashes(const utils::UniqueModuleIdentifier& hashes, const boost::uuids::uuid& computer,
                             const events::CloudRuleIdentity& rule, bool clean) = 0;
};

}  // namespace rules
