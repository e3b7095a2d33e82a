/*
 * Replaces the stored set of computers under learning mode, or clears it so that it covers all of
 * them. The ids read from the body only show whether the request names computers at all; the ids
 * that get stored come from the machines grid, which resolves the same request against the
 * caller's right. The stored set changes only as the last step, after every refusal has been ruled
 * out.
 */
#include "web/handlers/frontend/FrontendLearningModeRoutes.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace
{

constexpr std::int64_t kRootGroupId = 1;

// The computers the request names explicitly: "uniqueIds" of every "selection" entry.
std::vector<std::int64_t> readLearningModeSelection(const utils::JsonValuePtr& request)
{
    // A missing or non-array "selection" gives the same empty list as an empty one. Duplicates
    // stay in, since the caller only asks whether the list is empty.
    std::vector<std::int64_t> ids;
    const utils::JsonValuePtr selection = utils::JsonValue::findPath(request, "selection");
    if (!selection || !selection->isArray())
        return ids;
    for (const utils::JsonValuePtr& entry : selection->asArray().elements())
    {
        const utils::JsonValuePtr uniqueIds = jsonMember(entry, "uniqueIds");
        // An entry without an array is skipped and does not end the loop: [{"uniqueIds": [5, 7]},
        // {}] gives 5 and 7.
        if (!uniqueIds || !uniqueIds->isArray())
            continue;
        for (const utils::JsonValuePtr& id : uniqueIds->asArray().elements())
            ids.push_back(id->asInt());
    }
    return ids;
}

}  // namespace

FrontendLearningModeRoutes::FrontendLearningModeRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendLearningModeRoutes::storeLearningModeComputers(const HttpRequest&, HttpRequestBodyView body,
                                                                 const jwt::Token& token,
                                                                 AuditHandler::AuditHelper& audit)
{
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::vector<std::int64_t> explicitIds = readLearningModeSelection(request);
    const std::shared_ptr<da::IAutoExclusionsData> data = m_data.createData<da::IAutoExclusionsData>(token);
    const std::int64_t groupId = utils::JsonValue::getPath(request, "groupId")->asInt();
    // Both conditions must hold: no ids with group 7, or id 5 with group 1, goes on to the grid
    // instead of clearing the set.
    if (explicitIds.empty() && groupId == kRootGroupId)
    {
        data->clearLearningModeComputers();
        return HttpReply::stockReply(200);
    }

    // Only computers the user may change exclusions for, as the machines grid resolves the selection.
    const taliso::AccessRight groupRight{rights::createManageExclusion, taliso::AccessType::Write};
    std::vector<std::int64_t> computers;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_context.grid().executeOnSelection(
        request, token, dbc::sqlStatement<"machines">(), groupRight,
        [&](std::int64_t computerId) { computers.push_back(computerId); }, &audit);
    // The callback may have collected ids before the grid reported a failure; returning here drops
    // them and leaves the stored set as it was.
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    // An empty stored set means every computer: a selection that resolves to none must not widen it.
    if (computers.empty())
        return replyForErrorCode(utils::ErrorCode::NotFound);
    data->storeLearningModeComputers(computers);
    return HttpReply::stockReply(200);
}

}  // namespace web
