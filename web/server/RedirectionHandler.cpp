#include "web/server/RedirectionHandler.h"

#include <string>

#include <boost/regex.hpp>

#include "web/http/ErrorReplies.h"

namespace web
{

namespace
{

constexpr std::uint16_t kDefaultHttpsPort = 443;

}  // namespace

HttpReply RedirectionHandler::redirect(const HttpRequest& request, HttpRequestBodyView) const
{
    const std::string* host = request.findHeader("Host");
    if (!host)
        return replyForErrorCode(utils::ErrorCode::NotFound);

    // A host name or address, then nothing that could leave the URL's authority: a port, a path, a
    // user part or spaces after it are dropped.
    static const boost::regex hostPart(R"(^(\[[0-9a-fA-F:.]+\]|[a-zA-Z0-9.\-]*))", boost::regex::perl);
    boost::smatch match;
    boost::regex_search(*host, match, hostPart);
    std::string name = match.empty() ? std::string() : match[1].str();
    // A browser that reached us by an IPv6 address is better sent to the name the server is known by: the
    // certificate names that, not the address.
    if ((name.empty() || name.front() == '[') && !m_publicHostname.empty())
        name = m_publicHostname;
    if (name.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    std::string location = "https://" + name;
    if (m_securePort != kDefaultHttpsPort)
        location += ":" + std::to_string(m_securePort);
    location += request.uri;

    HttpReply reply;
    reply.status = 301;
    reply.addHeader("Content-Length", "0");
    reply.addHeader("Location", location);
    return reply;
}

}  // namespace web
