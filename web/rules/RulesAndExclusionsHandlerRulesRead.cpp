#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "db/access/IDataAccess.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

HttpReply RulesAndExclusionsHandler::getRuleBody(const HttpRequest& request, HttpRequestBodyView,
                                                 const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRuleBody");
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return HttpReply::stockReply(500);
    const std::shared_ptr<da::IDataAccess> data = m_c.data.createDataAccess(token);
    std::string text;
    if (!data->getRuleBody(&text, ruleId))
        return HttpReply::stockReply(500);
    if (std::optional<HttpReply> refused = checkRuleAccess(*data, ruleId, token))
        return std::move(*refused);
    pugi::xml_document document;
    if (document.load_buffer(text.data(), text.size(), pugi::parse_full))
    {
        std::ostringstream printed;
        document.save(printed, "    ", pugi::format_default);
        text = printed.str();
    }
    HttpReply reply(200, std::move(text));
    reply.addHeader("Content-Type", "application/xml");
    return reply;
}

}  // namespace web
