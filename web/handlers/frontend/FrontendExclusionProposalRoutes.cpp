#include "web/handlers/frontend/FrontendExclusionProposalRoutes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/ExclusionTemplateForWizard.h"
#include "db/access/IExclusionTemplatesData.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AccessRights.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/RuleWriters.h"

namespace web
{

namespace
{

constexpr std::int32_t alarmObjectType = 1;

// Selects the rows through the grid query and builds one proposal from all of them at once.
HttpReply
proposeExclusion(const HandlerCapabilityJsonGenerator& grid, da::IExclusionTemplatesData& data,
                 const utils::JsonValuePtr& selection, const jwt::Token& token, ESqlStatement query,
                 const json_generator::JGInputFilters* inputs,
                 da::ExclusionTemplateForWizard (da::IExclusionTemplatesData::*fill)(da::ExclusionTemplateForWizard,
                                                                                     const std::vector<std::int64_t>&))
{
    const taliso::AccessRight read{rights::groupsAndComputers, taliso::AccessType::Read};
    std::vector<std::int64_t> ids;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = grid.executeOnSelection(
        selection, token, query, read, [&ids](std::int64_t id) { ids.push_back(id); }, nullptr, inputs);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (ids.empty())
        return replyForErrorCode(utils::ErrorCode::NotFound);

    da::ExclusionTemplateForWizard start;
    start.enabled = true;
    const da::ExclusionTemplateForWizard proposal = (data.*fill)(std::move(start), ids);
    utils::JsonSerializer json(false, "");
    serializeExclusionTemplate(json, proposal);
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace

FrontendExclusionProposalRoutes::FrontendExclusionProposalRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendExclusionProposalRoutes::getAlarmsExclusion(const HttpRequest&, HttpRequestBodyView body,
                                                              const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getAlarmsExclusion");
    const utils::JsonValuePtr selection = parseJsonBody(body);
    // The grid view is read from the root, also when the console wraps the selection in "body"; an empty
    // or malformed body is refused here.
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
    const std::optional<ESqlStatement> view = getAlarmsGrouping(alarmObjectType, root);
    std::vector<ExtraGridFilter> filters;
    collectAlarmsByGroupIds(alarmObjectType, root, filters);
    json_generator::JGInputFilters inputs;
    for (const ExtraGridFilter& filter : filters)
        inputs.add(json_generator::input::NamedParameter{filter.columnId, filter.value});

    const std::shared_ptr<da::IExclusionTemplatesData> data = m_data.createData<da::IExclusionTemplatesData>(token);
    return proposeExclusion(m_context.grid(), *data, selection, token, view.value_or(dbc::sqlStatement<"alarms">()),
                            &inputs, &da::IExclusionTemplatesData::getAlarmsExclusion);
}

HttpReply FrontendExclusionProposalRoutes::getScriptsExclusion(const HttpRequest&, HttpRequestBodyView body,
                                                               const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getScriptsExclusion");
    const utils::JsonValuePtr selection = parseJsonBody(body);
    const std::shared_ptr<da::IExclusionTemplatesData> data = m_data.createData<da::IExclusionTemplatesData>(token);
    return proposeExclusion(m_context.grid(), *data, selection, token, dbc::sqlStatement<"scripts">(), nullptr,
                            &da::IExclusionTemplatesData::getScriptsExclusion);
}

}  // namespace web
