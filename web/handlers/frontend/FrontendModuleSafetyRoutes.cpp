#include "web/handlers/frontend/FrontendModuleSafetyRoutes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/errors/ErrorCode.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/HexText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/AuditActor.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IModuleDetailsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/access/TargetGroupsChecker.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IModuleSafetyNotice.h"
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

// The safe flag among a module's flags.
constexpr std::int32_t kSafeFlag = 2;

// The group ids of "targets"; none when the member is missing or no array. An element that is no
// number, or one outside the range of a group id, is malformed input.
std::optional<std::vector<std::int32_t>> readTargetIds(const utils::JsonValuePtr& request)
{
    if (!request || !request->isObject())
        return std::nullopt;
    const utils::JsonValuePtr targets = request->asObject().find("targets");
    if (!targets || !targets->isArray())
        return std::nullopt;
    std::vector<std::int32_t> ids;
    for (const utils::JsonValuePtr& element : targets->asArray().elements())
    {
        if (!element || element->kind() != utils::JsonValue::Int)
            throw utils::DomainError(utils::ErrorCode::InvalidInput, "A target that is no group id");
        const std::int64_t id = element->asInt();
        if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
            throw utils::DomainError(utils::ErrorCode::InvalidInput, "A target outside the range of group ids");
        ids.push_back(static_cast<std::int32_t>(id));
    }
    return ids;
}

da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

void announceModuleChange(IModuleSafetyNotice* notice, da::IModuleInformationData& data, std::int64_t moduleId)
{
    if (!notice)
        return;
    if (const std::optional<utils::UniqueModuleIdentifier> identifier = data.getModuleHash(moduleId))
        notice->moduleSafetyChanged(*identifier);
}

// The new targets of one module's safe flag, and whether its flag is to be written.
struct TargetsDecision
{
    std::vector<std::int32_t> targets;
    bool writeFlag = false;
};

// Marks every selected module: its stored targets the user may not mark in go to `decide`, the targets it
// gives are stored, the flag is set (safe) or cleared when it says so, and the module is announced. The
// agents are told afterwards, whatever came of it. {"affectedRows"}; 500 when an item failed, the others
// still done.
HttpReply markSelection(const HandlerCapabilityJsonGenerator& grid, da::IModuleDetailsData& details,
                        da::IBlockedHashesData& flags, da::IModuleInformationData& information,
                        const TargetGroupsChecker& targetsChecker, const utils::JsonValuePtr& request,
                        const jwt::Token& token, ESqlStatement query, AuditHandler::AuditHelper& audit,
                        const json_generator::JGInputFilters* extraInputs, IModuleSafetyNotice* notice,
                        const FrontendModuleSafetyRoutes::ModuleOfItem& moduleOf, bool safe,
                        const std::function<TargetsDecision(const std::set<int>& foreign)>& decide)
{
    const da::AuditActor actor = actorOf(audit);
    bool everyItemDone = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = grid.executeOnSelection(
        request, token, query, group_rights::moduleSafeFlagTargets(),
        [&](std::int64_t item) {
            std::int64_t moduleId = 0;
            if (!moduleOf(item, moduleId))
            {
                everyItemDone = false;
                return;
            }
            const std::set<int> foreign = targetsChecker.targetGroupsWithoutRight(
                TargetGroupsChecker::Kind::ModuleSafeFlag, moduleId, token.getUserUuid());
            const TargetsDecision decision = decide(foreign);
            details.updateTargetsForModuleSafeFlag(moduleId, decision.targets);
            if (decision.writeFlag)
                flags.setModuleFlag(moduleId, kSafeFlag, safe, &actor);
            announceModuleChange(notice, information, moduleId);
        },
        &audit, extraInputs);
    if (notice)
        notice->safeFlagsChanged();
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, everyItemDone);
}

}  // namespace

FrontendModuleSafetyRoutes::FrontendModuleSafetyRoutes(const FrontendRouteContext& context, Data data,
                                                       Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

bool FrontendModuleSafetyRoutes::itemIsModule(std::int64_t item, std::int64_t& moduleId)
{
    moduleId = item;
    return true;
}

HttpReply FrontendModuleSafetyRoutes::markAsSafeCommon(HttpRequestBodyView body, const jwt::Token& token,
                                                       AuditHandler::AuditHelper& audit, ESqlStatement query,
                                                       const json_generator::JGInputFilters* extraInputs,
                                                       const ModuleOfItem& moduleOf)
{
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::optional<std::vector<std::int32_t>> requested = readTargetIds(request);
    if (!requested)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const taliso::AccessRight marking = group_rights::moduleSafeFlagTargets();
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    for (const std::int32_t target : *requested)
        if (!checker.canAccessGroupById(marking, target))
            return replyForErrorCode(utils::ErrorCode::InvalidInput);

    const auto [details, flags, information] =
        m_data.createData<da::IModuleDetailsData, da::IBlockedHashesData, da::IModuleInformationData>(token);
    return markSelection(m_context.grid(), *details, *flags, *information, m_context.access().targetsChecker(m_data),
                         request, token, query, audit, extraInputs, m_collaborators.moduleSafety, moduleOf, true,
                         [&](const std::set<int>& foreign) {
                             // Targets the user may not mark in are someone else's decision: they stay, and
                             // the flag, theirs as well, is left as it is.
                             TargetsDecision decision{*requested, foreign.empty()};
                             decision.targets.insert(decision.targets.end(), foreign.begin(), foreign.end());
                             return decision;
                         });
}

HttpReply FrontendModuleSafetyRoutes::markAsUnsafeCommon(HttpRequestBodyView body, const jwt::Token& token,
                                                         AuditHandler::AuditHelper& audit, ESqlStatement query,
                                                         const json_generator::JGInputFilters* extraInputs,
                                                         const ModuleOfItem& moduleOf)
{
    const utils::JsonValuePtr request = parseJsonBody(body);
    const auto [details, flags, information] =
        m_data.createData<da::IModuleDetailsData, da::IBlockedHashesData, da::IModuleInformationData>(token);
    return markSelection(m_context.grid(), *details, *flags, *information, m_context.access().targetsChecker(m_data),
                         request, token, query, audit, extraInputs, m_collaborators.moduleSafety, moduleOf, false,
                         [&](const std::set<int>& foreign) {
                             // What stays: targets in groups that still exist and that the user may not mark
                             // in. The flag goes with the last target.
                             TargetsDecision decision;
                             for (const int group : foreign)
                                 if (m_context.access().groups.findById(group))
                                     decision.targets.push_back(group);
                             decision.writeFlag = decision.targets.empty();
                             return decision;
                         });
}

HttpReply FrontendModuleSafetyRoutes::getModulesHashes(const HttpRequest&, HttpRequestBodyView body,
                                                       const jwt::Token& token, ESqlStatement query,
                                                       const json_generator::JGInputFilters* extraInputs,
                                                       const ModuleOfItem& moduleOf)
{
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::shared_ptr<da::IModuleInformationData> data = m_data.createData<da::IModuleInformationData>(token);
    std::vector<std::string> hashes;
    bool everyItemRead = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_context.grid().executeOnSelection(
        request, token, query, group_rights::computerVisibility(),
        [&](std::int64_t item) {
            if (!everyItemRead)
                return;
            std::int64_t moduleId = 0;
            const std::optional<utils::UniqueModuleIdentifier> stored =
                moduleOf(item, moduleId) ? data->getModuleHash(moduleId) : std::nullopt;
            if (!stored)
            {
                everyItemRead = false;
                return;
            }
            const utils::UniqueModuleIdentifier& identifier = *stored;
            if (identifier.sha1)
                hashes.push_back(utils::toHexString(identifier.sha1->data(), identifier.sha1->size(), false));
            else if (identifier.sha256)
                hashes.push_back(utils::toHexString(identifier.sha256->data(), identifier.sha256->size(), false));
        },
        nullptr, extraInputs);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!everyItemRead)
        return replyForErrorCode(utils::ErrorCode::Internal);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("totalCount");
    json.writeNumber(static_cast<std::uint64_t>(hashes.size()));
    json.writeName("hashes");
    json.beginArray();
    for (const std::string& hash : hashes)
    {
        json.nextElement();
        json.writeString(hash);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendModuleSafetyRoutes::markModulesAsSafe(const HttpRequest&, HttpRequestBodyView body,
                                                        const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("markModulesAsSafe");
    return markAsSafeCommon(body, token, audit, dbc::sqlStatement<"executables">(), nullptr,
                            &FrontendModuleSafetyRoutes::itemIsModule);
}

HttpReply FrontendModuleSafetyRoutes::markModulesAsUnsafe(const HttpRequest&, HttpRequestBodyView body,
                                                          const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("markModulesAsUnsafe");
    return markAsUnsafeCommon(body, token, audit, dbc::sqlStatement<"executables">(), nullptr,
                              &FrontendModuleSafetyRoutes::itemIsModule);
}

HttpReply FrontendModuleSafetyRoutes::modulesHashes(const HttpRequest& request, HttpRequestBodyView body,
                                                    const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("modulesHashes");
    return getModulesHashes(request, body, token, dbc::sqlStatement<"executables">(), nullptr,
                            &FrontendModuleSafetyRoutes::itemIsModule);
}

}  // namespace web
