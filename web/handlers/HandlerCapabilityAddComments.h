#pragma once

#include <cstdint>
#include <optional>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace da
{
class IHashBlockingData;
}  // namespace da

namespace web
{

class HandlerCapabilityJsonGenerator;

// Adds one comment to every object a grid selection picks out, for the handlers whose routes comment on
// objects: executables, detections, computers, processes, tasks and incidents.
class HandlerCapabilityAddComments
{
public:
    // The database areas the comments are written through.
    using Data = HandlerData<da::IHashBlockingData>;

    HandlerCapabilityAddComments(IReporting& reporting, Data data, const HandlerCapabilityJsonGenerator& grid);

    // The body: "objectType" (unless the caller fixes the type), "comment" and the grid's "selection",
    // with "moduleId" for a module's processes and "alarmsByGroup" for one group of detections. The
    // caller needs "Edit Notes" in the group of every object selected. 500 for an empty body, 400 for a
    // type that carries no comments, else the selection's reply ({"affectedRows"}).
    HttpReply addCommentsImpl(std::optional<std::int32_t> objectType, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;

    // The object types that carry comments.
    static bool carriesComments(std::int64_t objectType);

private:
    IReporting& m_reporting;
    Data m_data;
    const HandlerCapabilityJsonGenerator& m_grid;
};

}  // namespace web
