#include "web/publicapi/ConsoleReplyAdoption.h"

#include <utility>

namespace api_helper
{

web::HttpReply adoptConsoleReply(web::HttpReply consoleReply, int status)
{
    if (consoleReply.status >= 300)
        return consoleReply;
    if (status == 204)
    {
        if (consoleReply.joinedContent().empty())
            return web::HttpReply::stockReply(204);
        return consoleReply;
    }
    consoleReply.status = status;
    return consoleReply;
}

}  // namespace api_helper
