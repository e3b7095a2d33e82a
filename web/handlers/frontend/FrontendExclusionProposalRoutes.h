#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IExclusionTemplatesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The exclusion wizard's proposals, built from alarms or scripts selected in a grid. Nothing is stored:
// the analyst edits the proposal and saves it through the exclusions API.
class FrontendExclusionProposalRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IExclusionTemplatesData>;

    FrontendExclusionProposalRoutes(const FrontendRouteContext& context, Data data);

    // POST "/FRONTEND/ALARMS/EXCLUSION": an exclusion proposal from the alarms selected in the grid view
    // the body names ("alarmsByGroup", "alarmsGroupedByOccurrences"); POST "/FRONTEND/SCRIPTS/EXCLUSION":
    // the same from selected scripts. 400 without a selection, 403 for a group the caller may not see, 404
    // when nothing is selected, 500 when the proposal cannot be read.
    HttpReply getAlarmsExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getScriptsExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web
