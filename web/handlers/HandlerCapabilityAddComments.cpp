/*
 * Writes one comment to the objects a grid selection picks out. The request is checked first: a
 * readable body, then an object type that carries comments. Next the module and alarm-group
 * members become named grid parameters, and the type chooses the grid query. The grid capability
 * then walks the selected rows and calls back with each id, and the callback writes the comment
 * through one data object shared by all rows. The callback's results and the selection's status
 * together decide the reply.
 */
#include "web/handlers/HandlerCapabilityAddComments.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "db/access/AuditActor.h"
#include "db/access/IHashBlockingData.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"

namespace web
{

HandlerCapabilityAddComments::HandlerCapabilityAddComments(IReporting& reporting, Data data,
                                                           const HandlerCapabilityJsonGenerator& grid)
    : m_reporting(reporting), m_data(std::move(data)), m_grid(grid)
{
}

bool HandlerCapabilityAddComments::carriesComments(std::int64_t objectType)
{
    constexpr std::array<std::int64_t, 6> types{0, 1, 3, 4, 7, 13};
    return std::find(types.begin(), types.end(), objectType) != types.end();
}

HttpReply HandlerCapabilityAddComments::addCommentsImpl(std::optional<std::int32_t> objectType,
                                                        HttpRequestBodyView body, const jwt::Token& token,
                                                        AuditHandler::AuditHelper& audit) const
{
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);
    const utils::JsonValuePtr document = parseJsonBody(body);
    if (!document)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // A type fixed by the caller wins, and the body's "objectType" is then not read at all.
    const std::int64_t type = objectType ? *objectType : utils::JsonObject::get(document, "objectType")->asInt();
    // This test must stay ahead of the 32-bit casts below. Only the listed small values pass, so a
    // 64-bit value such as 4294967297 is refused here instead of being narrowed to 1.
    if (!carriesComments(type))
    {
        m_reporting.error("Invalid object type detected.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    json_generator::JGInputFilters inputs;
    if (const utils::JsonValuePtr module = document->asObject().find("moduleId"))
        inputs.add(json_generator::input::NamedParameter{"MODULE.ID", std::to_string(module->asInt())});
    std::vector<ExtraGridFilter> filters;
    collectAlarmsByGroupIds(static_cast<std::int32_t>(type), document, filters);
    for (const ExtraGridFilter& filter : filters)
        inputs.add(json_generator::input::NamedParameter{filter.columnId, filter.value});
    const std::string comment = utils::JsonObject::get(document, "comment")->asString();
    const std::shared_ptr<da::IHashBlockingData> data = m_data.createData<da::IHashBlockingData>(token);
    const std::optional<ESqlStatement> query = getAlarmsGrouping(static_cast<std::int32_t>(type), document);
    if (!query)
    {
        m_reporting.error("An error occurred while trying to add a comment: invalid object type detected!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const auto objectKind = static_cast<ah::DatabaseObjectType>(type);
    // The callback holds audit by reference, so the actor must not outlive this call. One actor
    // serves all rows.
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    bool everyRowSucceeded = true;
    const auto result = m_grid.executeOnSelection(
        document, token, *query, incident_rights::editNotes(),
        [&](std::int64_t id) {
            // A failed row only clears the flag and the walk goes on. With five rows selected and
            // the third failing, the fourth and fifth are still tried, and the reply is an error
            // instead of a count of 5.
            if (!data->addComment(id, objectKind, token.getUserUuid().uuid(), comment, &actor))
                everyRowSucceeded = false;
        },
        &audit, &inputs);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, everyRowSucceeded);
}

}  // namespace web
