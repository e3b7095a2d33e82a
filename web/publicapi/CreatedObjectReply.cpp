#include "web/publicapi/CreatedObjectReply.h"

#include <fmt/format.h>

namespace api_helper
{

std::string createdObjectLocation(const ServerPublicAddress& address, std::string_view collection, std::int64_t id)
{
    // A server published over plain HTTP would otherwise send clients to a port that does not speak TLS.
    return fmt::format("{}://{}:{}/api/v1/{}/{}", address.https ? "https" : "http", address.hostname, address.port,
                       collection, id);
}

void markCreated(web::HttpReply& reply, const ServerPublicAddress& address, std::string_view collection,
                 std::int64_t id)
{
    reply.status = 201;
    reply.addHeader("Location", createdObjectLocation(address, collection, id));
}

}  // namespace api_helper
