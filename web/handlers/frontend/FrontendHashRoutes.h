#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/RemediationOutcome.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

enum class ESqlStatement : std::int32_t;
namespace json_generator
{
class JGInputFilters;
}

namespace utils
{
class UniqueModuleIdentifier;
}

namespace da
{
class IAlarmFloodData;
class IBlockedHashesData;
class IHashBlockingData;
class IModuleInformationData;
class IObjectTagsData;
class IObjectTargetsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class HandlerCapabilityQol;

// Blocking executables by their hashes for chosen groups, cleaning them, unblocking them, and the check the
// console runs before it blocks.
class FrontendHashRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmFloodData, da::IBlockedHashesData, da::IHashBlockingData,
                             da::IModuleInformationData, da::IObjectTagsData, da::IObjectTargetsData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Tells the agents that blocked hashes changed (the "blockHash" remediation); without it they learn of it by
        // the banned-hashes version at their next poll.
        std::function<RemediationOutcome()> dispatchBlockHash{};
        // Queues the modules for a cloud reputation lookup and wakes the collector, without waiting; none queues
        // nothing.
        std::function<void(const std::vector<utils::UniqueModuleIdentifier>&)> queueModuleReputation{};
        // Wakes the reputation collector and waits, at most 60 s, until nothing is pending: false when something still
        // is. None: the wait ends at once.
        std::function<bool()> waitForModuleReputation{};
        // Whether the token's user is a staff account, whose changes get the tag of the setting Qol.Tag; none treats
        // every caller as a customer.
        std::function<bool(const jwt::Token& token)> isStaffAccount{};
        // The tag of the staff accounts' changes; without it nothing is tagged.
        const HandlerCapabilityQol* staffTags = nullptr;
    };

    FrontendHashRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // POST "/FRONTEND/HASHES/CHECK", body {"hashes": [...], "doNotIgnore"}: the hashes sorted into
    // {"untrustedExecutables", "trustedExecutables", "ignoredExecutables"} once the cloud reputation of their
    // modules is fetched (at most 60 s); 400 when any element of "hashes" is no hash.
    HttpReply checkHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // PUT "/FRONTEND/HASHES/BLOCK", body {"hashes", "shouldClean", "note", "targets", "resetTargets"}: blocks the
    // hashes for the target groups (the user's home group of the blocking right without "targets"). 400 when
    // no element is a hash or a target is not the user's to block on, 403 when cleaning is asked without the
    // cleaning right on every target, 500 when a hash could not be blocked (the others stay blocked).
    HttpReply blockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit);

    // PUT "/FRONTEND/HASHES/CLEAN", a selection of the blocked hashes' list: asks the agents to remove the
    // files too; 500 when one could not be cleaned.
    HttpReply cleanHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit);

    // PUT "/FRONTEND/HASHES/UNBLOCK" (a selection of the blocked hashes' list) and POST
    // "/FRONTEND/EXECUTABLES/UNBLOCK" (a selection of the executables' list): unblockCommon.
    HttpReply unblockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);

    // The same, ending the selected blocks on those target groups only (all of them without a set).
    HttpReply unblockHashOnTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit,
                                   const std::optional<std::set<std::int32_t>>& targets);
    HttpReply unblockModule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);

    // GET|POST "/FRONTEND/HASHES/BLOCKED/(\d+)" (argument "PAGE"): the grid of blocked hashes seen in the
    // request's group.
    HttpReply blockedHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // The module id of a selected row; none when the row leads to no module.
    using SelectedModule = std::function<std::optional<std::int64_t>(std::int64_t rowId)>;

    // Unblocks the modules of the rows the request selects in the grid query's list. A module's block loses
    // the targets on which the user holds the blocking right (the cleaning right for a block that cleans),
    // only those in onlyTargets when given; a block that loses all of them, or had none, ends. 403 when the
    // user may act on none of a selected block's targets, 500 when a module could not be read or changed,
    // else 200 once the agents are told.
    HttpReply unblockCommon(ESqlStatement query, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit, const json_generator::JGInputFilters* extraInputs,
                            const std::optional<std::set<std::int32_t>>& onlyTargets, const SelectedModule& toModule);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web
