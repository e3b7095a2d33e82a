#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/connect/ConnectCaller.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"

namespace vq::server::connect_integration
{

// The public REST API operations the connect services answer through, one per handler method.
enum class PublicApiOperation : std::int32_t
{
    GetRules,
    GetRule,
    NewRuleTargets,
    EditRuleTargets,
    EnableOrDisableRule,
    DeleteRule,
    GetExclusions,
    GetExclusion,
    NewExclusionTargets,
    EditExclusion,
    DeleteExclusion,
    GetDetections,
    UpdateDetection,
    GetProcessTree,
    GetModule,
    GetModules,
    BlockExecutable,
    UnblockExecutable,
};

// The action-history record of a change made through the bridge.
struct BridgeAudit
{
    ah::DatabaseObjectType objectType = ah::DatabaseObjectType::Rule;
    ah::ActionHistoryOperation operation = ah::ActionHistoryOperation::Created;
};

// The request a REST client would have sent for the operation, made in memory.
struct BridgeRequest
{
    PublicApiOperation operation = PublicApiOperation::GetRules;
    // Upper-case verb; may be empty where the handler does not read it.
    std::string method;
    // Path and query as one text.
    std::string target;
    // What the REST route would have captured, "query" with the query text from its "?".
    std::vector<std::pair<std::string, std::string>> arguments;
    std::string body;
    // Set for a change: the handler's data access names the caller in its records.
    std::optional<BridgeAudit> audit;
};

// A refusal the handler raised instead of answering: its HTTP status and the public API's message code.
struct BridgeRefusal
{
    int httpStatus = 500;
    std::uint64_t messageCode = 0;
};

struct BridgeReply
{
    int status = 500;
    std::string body;
    std::optional<BridgeRefusal> refusal;
};

// Calls the public API handler in this process, under the caller's token, without the HTTP server and
// without the route wrappers: the connect service has checked the caller with requiredRights() already.
// A change that fails without a record of the handler's own gets the record the REST route would write.
// Errors other than the handler's refusals are thrown.
class IPublicApiBridge
{
public:
    virtual ~IPublicApiBridge() = default;
    // The rights the public route of the operation requires of its callers; empty admits any valid token.
    virtual std::vector<taliso::AccessRight> requiredRights(PublicApiOperation operation) const = 0;
    virtual BridgeReply call(const BridgeRequest& request, const ConnectCaller& caller) const = 0;
    // The ids of the computer groups (and computers) the caller's user may read; none for a caller who
    // names no user.
    virtual std::vector<std::int32_t> accessibleGroupIds(const ConnectCaller& caller) const = 0;
    // Whether the group exists and the caller's user holds every one of the rights on it.
    virtual bool canAccessGroup(const ConnectCaller& caller, std::int32_t groupId,
                                const std::vector<taliso::AccessRight>& rights) const = 0;
    // The explanation a rule's XML definition gives in its description; empty for XML that does not parse or
    // has none. It describes a detection whose record carries no description of its own.
    virtual std::string ruleExplanation(const std::string& ruleXml) const = 0;
};

}  // namespace vq::server::connect_integration
