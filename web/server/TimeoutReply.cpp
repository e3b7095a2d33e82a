/*
 * Builds the reply with an empty body, then adds "Connection: close".
 */
#include "web/server/TimeoutReply.h"

namespace web
{

HttpReply makeTimeoutReply(int status)
{
    HttpReply reply = HttpReply::htmlReply(status, std::string());
    reply.addHeader("Connection", "close");
    return reply;
}

}  // namespace web
