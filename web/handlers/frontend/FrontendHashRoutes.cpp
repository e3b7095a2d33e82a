#include "web/handlers/frontend/FrontendHashRoutes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/errors/ErrorCode.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/utils/HexText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/AuditActor.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/ModuleBlockState.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/access/TargetGroupsChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HashList.h"
#include "web/handlers/RemediationOutcome.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace
{

// The block of a module is stored as the module's targets under this object type.
constexpr auto kBlockTargets = static_cast<ah::DatabaseObjectType>(8);
constexpr std::int32_t kTrustedReputation = 9;

taliso::AccessRight blockingRight()
{
    return group_rights::blockedExecutableTargets();
}

taliso::AccessRight cleaningRight()
{
    return {consoleRightId(0x7022, 0x7), taliso::AccessType::Write};
}

da::AuditActor hashActorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// The hash a log line or failure list names a module by: its SHA-1, else its SHA-256, upper case.
std::string hashText(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.sha1)
        return utils::toHexString(identifier.sha1->data(), identifier.sha1->size(), false);
    if (identifier.sha256)
        return utils::toHexString(identifier.sha256->data(), identifier.sha256->size(), false);
    return std::string(64, '0');
}

// One entry of a check's reply.
struct CheckedExecutable
{
    utils::UniqueModuleIdentifier identifier;
    std::optional<da::ModuleBlockState> module;
};

void writeCheckedExecutables(utils::JsonSerializer& json, const char* name,
                             const std::vector<CheckedExecutable>& executables)
{
    json.writeName(name);
    json.beginArray();
    std::int64_t number = 0;
    for (const CheckedExecutable& entry : executables)
    {
        const std::optional<da::ModuleBlockState>& module = entry.module;
        json.nextElement();
        json.beginObject();
        json.writeName("id");
        json.writeNumber(++number);
        entry.identifier.serialize(json);
        utils::writeOptionalText(json, "name", module ? module->name : std::nullopt);
        json.writeName("seenCount");
        json.writeNumber(module ? module->seenCount : 0);
        utils::writeOptionalText(json, "signer", module ? module->signer : std::nullopt);
        utils::writeOptionalNumber(json, "popularity", module ? module->popularity : std::nullopt);
        utils::writeOptionalNumber(json, "reputation", module ? module->reputation : std::nullopt);
        utils::writeOptionalNumber(json, "signType", module ? module->signType : std::nullopt);
        json.writeName("status");
        json.writeNumber(module ? module->status : 0);
        json.endObject();
    }
    json.endArray();
}

void addOnce(std::vector<CheckedExecutable>& list, CheckedExecutable entry)
{
    for (const CheckedExecutable& present : list)
        if (present.identifier == entry.identifier)
            return;
    list.push_back(std::move(entry));
}

// Runs the "blockHash" remediation, which tells the agents that blocks changed, and answers what it answered.
// Without one the agents learn of the change by the banned-hashes version at their next poll.
HttpReply tellAgentsOfBlocks(const std::function<RemediationOutcome()>& dispatchBlockHash)
{
    if (!dispatchBlockHash)
        return HttpReply::stockReply(200);
    const RemediationOutcome outcome = dispatchBlockHash();
    if (outcome.message.empty())
        return HttpReply::stockReply(outcome.status);
    return HttpReply::jsonReply(outcome.status, outcome.message);
}

}  // namespace

FrontendHashRoutes::FrontendHashRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendHashRoutes::checkHashes(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("checkHashes");
    const utils::JsonValuePtr root = parseTopLevelJsonBody(body);
    if (!root)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const HashList hashes = readHashList(*utils::JsonObject::get(root, "hashes"));
    if (hashes.invalidCount != 0)
    {
        m_context.reporting().error("Unable to check {} hashes out of {}. Problematic hashes:{}", hashes.invalidCount,
                                    hashes.elementCount, hashes.invalidText);
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    bool setApartBlocked = true;
    if (const utils::JsonValuePtr doNotIgnore = root->asObject().find("doNotIgnore"))
        setApartBlocked = !doNotIgnore->asBool();

    bool reputationFetched = true;
    if (m_collaborators.queueModuleReputation)
        m_collaborators.queueModuleReputation(hashes.identifiers);
    if (m_collaborators.waitForModuleReputation)
        reputationFetched = m_collaborators.waitForModuleReputation();

    const std::shared_ptr<da::IHashBlockingData> data = m_data.createData<da::IHashBlockingData>(token);
    std::vector<CheckedExecutable> untrusted;
    std::vector<CheckedExecutable> trusted;
    std::vector<CheckedExecutable> ignored;
    for (const utils::UniqueModuleIdentifier& identifier : hashes.identifiers)
    {
        const std::optional<da::ModuleBlockState> stored = data->getModuleBlockState(identifier);
        if (!stored)
        {
            addOnce(untrusted, {identifier, std::nullopt});
            continue;
        }
        const da::ModuleBlockState& module = *stored;
        if (!reputationFetched)
        {
            addOnce(untrusted, {identifier, module});
            continue;
        }
        CheckedExecutable entry{module.identifier, module};
        if (setApartBlocked && module.blocked.value_or(false))
            addOnce(ignored, std::move(entry));
        else if (module.reputation == kTrustedReputation)
            addOnce(trusted, std::move(entry));
        else
            addOnce(untrusted, std::move(entry));
    }

    utils::JsonSerializer json(false, "");
    json.beginObject();
    writeCheckedExecutables(json, "untrustedExecutables", untrusted);
    writeCheckedExecutables(json, "trustedExecutables", trusted);
    writeCheckedExecutables(json, "ignoredExecutables", ignored);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendHashRoutes::blockHash(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("blockHash");
    const utils::JsonValuePtr root = parseTopLevelJsonBody(body);
    if (!root)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const HashList hashes = readHashList(*utils::JsonObject::get(root, "hashes"));
    const bool shouldClean = utils::JsonObject::get(root, "shouldClean")->asBool();
    const utils::JsonValuePtr noteValue = utils::JsonObject::get(root, "note");
    if (!noteValue->isString())
        throw utils::JsonParserError(noteValue->line(), "The value can not be converted to string type");
    const std::string& note = noteValue->text();
    const utils::JsonValuePtr targetsValue = root->asObject().find("targets");
    const utils::JsonValuePtr resetValue = root->asObject().find("resetTargets");
    const bool resetTargets = resetValue && resetValue->asBool();
    // A request that names no hash at all is malformed, not a block of nothing.
    if (hashes.identifiers.empty())
    {
        m_context.reporting().error("Cannot block hashes. The request names no valid hash.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }

    const HandlerAccessContext& context = m_context.access();
    const jwt::Token::UserUuid& user = token.getUserUuid();
    std::vector<int> targets;
    if (targetsValue)
    {
        targets = targetsValue->asIntVector();
    }
    else
    {
        const groups::INodePtr home = context.groups.findByUuid(context.homeGroups.getHomeGroup(user, blockingRight()));
        if (!home)
        {
            m_context.reporting().error("Cannot block hash. Invalid targets provided.");
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        targets.push_back(home->getId());
    }
    if (!AccessChecker::canUserAccessGroups(context.rights, context.groups, blockingRight(), token, targets))
    {
        m_context.reporting().error("Cannot block hash. Invalid targets provided.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    if (shouldClean &&
        !AccessChecker::canUserAccessGroups(context.rights, context.groups, cleaningRight(), token, targets))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const TargetGroupsChecker targetsChecker = context.targetsChecker(m_data);
    const auto [blockedHashesData, hashBlocking, moduleInformation, objectTags] =
        m_data
            .createData<da::IBlockedHashesData, da::IHashBlockingData, da::IModuleInformationData, da::IObjectTagsData>(
                token);
    const da::AuditActor actor = hashActorOf(audit);
    std::vector<utils::UniqueModuleIdentifier> blocked;
    std::size_t failures = 0;
    std::string failureText;
    for (const utils::UniqueModuleIdentifier& identifier : hashes.identifiers)
    {
        const bool done = [&] {
            if (!blockedHashesData->blockHash(identifier, shouldClean, &actor, std::nullopt))
                return false;
            const std::optional<std::int64_t> storedId = moduleInformation->getModuleIdByHash(identifier);
            if (!storedId)
                return false;
            const std::int64_t moduleId = *storedId;
            if (!note.empty() &&
                !hashBlocking->addComment(moduleId, ah::DatabaseObjectType::Executable, user.uuid(), note, &actor))
                return false;
            // The stored targets the user may not act on stay whatever the request says.
            const std::set<int> kept =
                targetsChecker.targetGroupsWithoutRight(TargetGroupsChecker::Kind::BlockedExecutable, moduleId, user);
            std::vector<int> toStore = targets;
            toStore.insert(toStore.end(), kept.begin(), kept.end());
            if (resetTargets)
                hashBlocking->removeAllTargets(kBlockTargets, moduleId);
            hashBlocking->insertTargets(kBlockTargets, moduleId, toStore);
            return true;
        }();
        if (done)
        {
            blocked.push_back(identifier);
        }
        else
        {
            ++failures;
            failureText += hashText(identifier) + "\r\n";
        }
    }

    // The lists show blocks: none may be served from before this one.
    if (m_context.optionalGrid())
        m_context.optionalGrid()->invalidateCachedLists();

    // A staff account's block marks the detection it answers.
    const utils::JsonValuePtr alarm = root->asObject().find("alarm");
    if (alarm && alarm->kind() == utils::JsonValue::Int && m_collaborators.isStaffAccount &&
        m_collaborators.isStaffAccount(token))
    {
        const std::vector<std::int64_t> alarms{alarm->asInt()};
        if (!m_collaborators.staffTags ||
            !m_collaborators.staffTags->createQolTags(ah::DatabaseObjectType::Alarm, *objectTags, alarms, &audit))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }

    if (!blocked.empty())
    {
        if (m_collaborators.queueModuleReputation)
            m_collaborators.queueModuleReputation(blocked);
        HttpReply told = tellAgentsOfBlocks(m_collaborators.dispatchBlockHash);
        if (told.getStatus() != 200)
            return told;
    }
    if (failures != 0)
    {
        m_context.reporting().error("Unable to block {} hashes out of {}. Problematic hashes:{}", failures,
                                    hashes.identifiers.size(), failureText);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    return HttpReply::stockReply(200);
}

HttpReply FrontendHashRoutes::cleanHash(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("cleanHash");
    const utils::JsonValuePtr request = parseJsonBody(body);
    const auto [blockedHashes, moduleInformation] =
        m_data.createData<da::IBlockedHashesData, da::IModuleInformationData>(token);
    const da::AuditActor actor = hashActorOf(audit);
    std::vector<std::string> failed;
    std::size_t processed = 0;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_context.grid().executeOnSelection(
        request, token, dbc::sqlStatement<"bannedHashes">(), cleaningRight(),
        [&](std::int64_t moduleId) {
            const std::optional<utils::UniqueModuleIdentifier> identifier = moduleInformation->getModuleHash(moduleId);
            if (!identifier || !blockedHashes->cleanHash(*identifier, &actor))
                failed.push_back(identifier ? hashText(*identifier) : std::string(64, '0'));
            ++processed;
        },
        &audit);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (failed.empty())
        return tellAgentsOfBlocks(m_collaborators.dispatchBlockHash);
    std::string list;
    for (const std::string& text : failed)
        list += text + ", ";
    m_context.reporting().error("Unable to clean hashes. Failed cleaning {} of {} hashes. Failed: {}", failed.size(),
                                processed, list);
    return replyForErrorCode(utils::ErrorCode::Internal);
}

HttpReply FrontendHashRoutes::unblockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                          AuditHandler::AuditHelper& audit)
{
    return unblockHashOnTargets(request, body, token, audit, std::nullopt);
}

HttpReply FrontendHashRoutes::unblockHashOnTargets(const HttpRequest&, HttpRequestBodyView body,
                                                   const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                                   const std::optional<std::set<std::int32_t>>& targets)
{
    const std::optional<TimingSample> timing = m_context.startTiming("unblockHash");
    return unblockCommon(dbc::sqlStatement<"bannedHashes">(), body, token, audit, nullptr, targets,
                         [](std::int64_t rowId) { return std::optional<std::int64_t>(rowId); });
}

HttpReply FrontendHashRoutes::unblockModule(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                            AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("unblockModule");
    return unblockCommon(dbc::sqlStatement<"executables">(), body, token, audit, nullptr, std::nullopt,
                         [](std::int64_t rowId) { return std::optional<std::int64_t>(rowId); });
}

HttpReply FrontendHashRoutes::blockedHashes(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("blockedHashes");
    const utils::JsonValuePtr json = parseJsonBody(body);
    const HandlerCapabilityJsonGenerator& lists = m_context.grid();
    json_generator::JGInputFilters inputs = lists.makeGroupScopedQueryParameters(
        json, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    const groups::INodePtr group = parseGroupSelection(json, m_context.access().groups);
    const groups::INodePtr root = m_context.access().groups.getRoot();
    const bool topLevel = !group || (root && group->getId() == root->getId());
    inputs.add(json_generator::input::NamedParameter{"TOP.LEVEL.GROUP", topLevel ? "1" : "0"});
    return lists.produceCancellableResult(request, dbc::sqlStatement<"bannedHashes">(), json, token.getUserUuid(),
                                          token, std::move(inputs));
}

HttpReply FrontendHashRoutes::unblockCommon(ESqlStatement query, HttpRequestBodyView body, const jwt::Token& token,
                                            AuditHandler::AuditHelper& audit,
                                            const json_generator::JGInputFilters* extraInputs,
                                            const std::optional<std::set<std::int32_t>>& onlyTargets,
                                            const SelectedModule& toModule)
{
    const utils::JsonValuePtr request = parseJsonBody(body);
    const auto [hashBlocking, moduleTargets, blockedHashes] =
        m_data.createData<da::IHashBlockingData, da::IObjectTargetsData, da::IBlockedHashesData>(token);
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    const TargetGroupsChecker targetsChecker = m_context.access().targetsChecker(m_data);
    const da::AuditActor actor = hashActorOf(audit);
    // complete: every selected block ended, so the agents are told; ok: nothing failed; refused: a block
    // had targets, none of which the user may act on.
    bool complete = true;
    bool ok = true;
    bool refused = false;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_context.grid().executeOnSelection(
        request, token, query, blockingRight(),
        [&](std::int64_t rowId) {
            const std::optional<std::int64_t> moduleId = toModule(rowId);
            std::vector<int> stored;
            std::optional<da::ModuleBlockState> found;
            if (moduleId)
            {
                stored = moduleTargets->getTargetsForObject(kBlockTargets, *moduleId);
                found = hashBlocking->getModuleBlockStateById(*moduleId);
            }
            if (!found)
            {
                complete = false;
                ok = false;
                return;
            }
            const da::ModuleBlockState& module = *found;
            if (stored.empty())
            {
                // A block without targets applies everywhere: it ends outright.
                blockedHashes->unblockHash(module.identifier, &actor);
                complete = false;
                return;
            }
            // The targets the user may end the block on: those the user may block in and, for a block that
            // cleans, also clean in (as blocking with cleaning asks both), within the requested targets.
            const std::set<int> foreign = targetsChecker.targetGroupsWithoutRight(
                TargetGroupsChecker::Kind::BlockedExecutable, *moduleId, token.getUserUuid());
            std::vector<int> ending;
            for (const int groupId : stored)
                if (foreign.count(groupId) == 0 &&
                    (!module.clean || checker.canAccessGroupById(cleaningRight(), groupId)) &&
                    (!onlyTargets || onlyTargets->count(groupId) != 0))
                    ending.push_back(groupId);
            if (ending.empty())
            {
                complete = false;
                refused = true;
                audit.auditObject(*moduleId, ah::ActionHistoryStatus::Forbidden);
                return;
            }
            const std::size_t removed = hashBlocking->removeTargetsForObject(*moduleId, kBlockTargets, ending);
            if (removed == stored.size())
            {
                if (!blockedHashes->unblockHash(module.identifier, &actor))
                    complete = false;
            }
            else if (removed > 0 && !hashBlocking->renewBlockedHashVersion(*moduleId))
            {
                complete = false;
            }
        },
        &audit, extraInputs);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!ok)
        return replyForErrorCode(utils::ErrorCode::Internal);
    if (refused)
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    if (complete)
        return tellAgentsOfBlocks(m_collaborators.dispatchBlockHash);
    return HttpReply::stockReply(200);
}

}  // namespace web
