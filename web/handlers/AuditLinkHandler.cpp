/*
 * Answers an audit link request with a redirect into the console. The query string is split and
 * decoded into a map, "$filter" is parsed and rewritten as the console's JSON filter, and the
 * result goes with "ott" and "locale" into the link of the "Location" header. The helpers report
 * bad input by throwing AuditLinkRefusal, which handleAuditLink alone turns into the 400 reply, so
 * they must be called inside its try block.
 */
#include "web/handlers/AuditLinkHandler.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "common/filters/Filter.h"
#include "common/filters/FilterParsers.h"
#include "common/filters/FilterSyntaxError.h"
#include "common/utils/TextEscaping.h"
#include "web/handlers/ConsoleLinks.h"

namespace web::audit_link_detail
{

// The API's error reply for a message of its table.
class AuditLinkRefusal
{
public:
    // The message is kept as a view and not copied: pass text with static storage, such as the
    // constants below, since the object is still read after the throwing function has ended.
    AuditLinkRefusal(std::uint64_t code, std::string_view message) : m_code(code), m_message(message) {}

    HttpReply reply() const
    {
        // Doubled braces are fmt's escape for single ones, so the first table entry gives {"code":
        // 2, "error": "Query contains unrecognized parameters"}.
        return HttpReply::jsonReply(
            400, fmt::format(R"({{"code": {}, "error": "{}"}})", m_code, utils::jsonEscape(m_message)));
    }

private:
    std::uint64_t m_code;
    std::string_view m_message;
};

constexpr std::uint64_t unrecognizedQueryCode = 2;
constexpr std::string_view unrecognizedQueryText = "Query contains unrecognized parameters";
constexpr std::uint64_t invalidFilterCode = 18;
constexpr std::string_view invalidFilterText = "Filter is invalid";

// The raw query of the request target, split at '&' before decoding, so that an encoded '&' or '='
// inside a value stays part of it. A name given twice is refused: which one counts would be a guess.
std::map<std::string, std::string> readQuery(const HttpRequest& request)
{
    std::map<std::string, std::string> parameters;
    std::string_view uri = request.uri;
    const auto question = uri.find('?');
    if (question == std::string_view::npos)
        return parameters;
    std::string_view query = uri.substr(question + 1);
    // Without a '#' find gives npos, and substr then keeps the whole query.
    query = query.substr(0, query.find('#'));
    while (!query.empty())
    {
        // For the last piece find gives npos: substr takes all that is left, and query is emptied,
        // which ends the loop.
        const auto ampersand = query.find('&');
        const std::string_view piece = query.substr(0, ampersand);
        query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
        // Stray separators are harmless: "a=1&&b=2" reads as two parameters.
        if (piece.empty())
            continue;
        // Only the first '=' separates, so "a=b=c" is the name "a" with the value "b=c", and a
        // piece without '=' is a name with an empty value.
        const auto equals = piece.find('=');
        auto name = utils::urlDecode(std::string(piece.substr(0, equals)));
        auto value =
            utils::urlDecode(equals == std::string_view::npos ? std::string() : std::string(piece.substr(equals + 1)));
        // The tests run left to right, so name and value are moved into the map only once both are
        // known to have decoded. Names are compared decoded: "%24filter" and "$filter" together
        // count as a duplicate.
        if (!name || !value || !parameters.emplace(std::move(*name), std::move(*value)).second)
            throw AuditLinkRefusal(unrecognizedQueryCode, unrecognizedQueryText);
    }
    return parameters;
}

// Keeps an absent parameter apart from an empty one: no "locale" gives nullopt, "locale=" gives an
// empty string.
std::optional<std::string> member(const std::map<std::string, std::string>& parameters, const std::string& name)
{
    auto it = parameters.find(name);
    if (it == parameters.end())
        return std::nullopt;
    return it->second;
}

std::string consoleFilters(const std::optional<std::string>& filter)
{
    if (!filter || filter->empty())
        return {};
    // The whole expression is put in upper case for the parser, quoted values included. Only the
    // ASCII letters a to z change, whatever the process locale, so the bytes of multi-byte UTF-8
    // characters stay intact.
    std::string upper = *filter;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    try
    {
        std::string json;
        filter_parsers::parseAuditFilter(upper)->appendJson(json);
        return json;
    }
    catch (const filter_parsers::FilterSyntaxError&)
    {
        throw AuditLinkRefusal(invalidFilterCode, invalidFilterText);
    }
}

}  // namespace web::audit_link_detail

namespace web
{

HttpReply AuditLinkHandler::handleAuditLink(const HttpRequest& request) const
{
    try
    {
        const auto parameters = audit_link_detail::readQuery(request);
        const std::string filters = audit_link_detail::consoleFilters(audit_link_detail::member(parameters, "$filter"));
        const std::string link =
            buildConsoleLink(filters, audit_link_detail::member(parameters, "ott"),
                             audit_link_detail::member(parameters, "locale"), "audit", m_baseUrl.baseUrl(request));
        HttpReply reply(302, std::string());
        reply.addHeader("Location", link);
        return reply;
    }
    catch (const audit_link_detail::AuditLinkRefusal& refusal)
    {
        return refusal.reply();
    }
}

}  // namespace web
