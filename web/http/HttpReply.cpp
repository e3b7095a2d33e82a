/*
 * Builds HTTP replies, lets their headers and content be inspected, and lays them out for sending.
 * The static makers create a reply from a status and a body, which sets Content-Length, and then
 * add the headers of their content type. The content is a list of buffers, so code that changes it
 * afterwards has to call setContentLength before toBuffers. toBuffers returns views into the reply
 * and copies nothing.
 */
#include "web/http/HttpReply.h"

#include <array>

#include <boost/algorithm/string/predicate.hpp>

#include "common/json/JsonValue.h"
#include "common/vocabulary/http/HttpStatusLines.h"

namespace web
{

namespace
{

constexpr std::string_view contentLengthName = "Content-Length";

// The pages of the error statuses. 429's heading is in lower case and 405 says "Not allowed": clients
// have seen them so. Statuses without a page get the 500 page.
constexpr std::array<std::pair<int, std::string_view>, 19> stockPages{{
    {102, "<html><head><title>Processing</title></head><body><h1>102 Processing</h1></body></html>"},
    {200, ""},
    {201, "<html><head><title>Created</title></head><body><h1>201 Created</h1></body></html>"},
    {202, "<html><head><title>Accepted</title></head><body><h1>202 Accepted</h1></body></html>"},
    {204, ""},
    {300, "<html><head><title>Multiple Choices</title></head><body><h1>300 Multiple Choices</h1></body></html>"},
    {301, "<html><head><title>Moved Permanently</title></head><body><h1>301 Moved Permanently</h1></body></html>"},
    {302, "<html><head><title>Moved Temporarily</title></head><body><h1>302 Moved Temporarily</h1></body></html>"},
    {304, "<html><head><title>Not Modified</title></head><body><h1>304 Not Modified</h1></body></html>"},
    {400, "<html><head><title>Bad Request</title></head><body><h1>400 Bad Request</h1></body></html>"},
    {401, "<html><head><title>Unauthorized</title></head><body><h1>401 Unauthorized</h1></body></html>"},
    {403, "<html><head><title>Forbidden</title></head><body><h1>403 Forbidden</h1></body></html>"},
    {404, "<html><head><title>Not Found</title></head><body><h1>404 Not Found</h1></body></html>"},
    {405, "<html><head><title>Not allowed</title></head><body><h1>405 Not allowed</h1></body></html>"},
    {409, "<html><head><title>Conflict</title></head><body><h1>409 Conflict</h1></body></html>"},
    {414, "<html><head><title>URI Too Long</title></head><body><h1>414 URI Too Long</h1></body></html>"},
    {429, "<html><head><title>Too many requests</title></head><body><h1>429 too many requests</h1></body></html>"},
    {431, "<html><head><title>Request Header Fields Too Large</title></head>"
          "<body><h1>431 Request Header Fields Too Large</h1></body></html>"},
    {501, "<html><head><title>Not Implemented</title></head><body><h1>501 Not Implemented</h1></body></html>"},
}};

// This page and the 503 and 500 pages stand outside the table; stockContent turns to them when its
// search finds nothing.
constexpr std::string_view badGatewayPage =
    "<html><head><title>Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>";
constexpr std::string_view serviceUnavailablePage =
    "<html><head><title>Service Unavailable</title></head><body><h1>503 Service Unavailable</h1></body></html>";
constexpr std::string_view internalServerErrorPage =
    "<html><head><title>Internal Server Error</title></head><body><h1>500 Internal Server Error</h1></body></html>";

}  // namespace

// Starts with one empty buffer and adds no Content-Length.
HttpReply::HttpReply() : content(1) {}

HttpReply::HttpReply(int status, std::string body) : status(status)
{
    // Taken before the body is moved into the content, as its size cannot be relied on afterwards.
    const std::uint64_t length = body.size();
    content.push_back(std::move(body));
    addHeader(std::string(contentLengthName), length);
}

void HttpReply::addHeader(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
}

void HttpReply::addHeader(std::string name, const char* value)
{
    // A null value becomes an empty one, since constructing a std::string from a null pointer is
    // undefined.
    headers.emplace_back(std::move(name), value ? value : "");
}

void HttpReply::addHeader(std::string name, std::uint64_t value)
{
    headers.emplace_back(std::move(name), std::to_string(value));
}

// Makes the header agree with the content as it is now, so call it after the last change. Buffers
// of 10 and 5 bytes give 15.
void HttpReply::setContentLength()
{
    std::uint64_t total = 0;
    for (const auto& buffer : content)
        total += buffer.size();
    for (auto& [name, value] : headers)
    {
        // Header names are case-insensitive in HTTP, so an existing "content-length" is rewritten
        // and no second header is added.
        if (boost::algorithm::iequals(name, contentLengthName))
        {
            value = std::to_string(total);
            return;
        }
    }
    addHeader(std::string(contentLengthName), total);
}

// Returns copies in the order the headers were added, one for each header of that name and none if
// it is absent.
std::vector<std::string> HttpReply::getHeaderValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [headerName, value] : headers)
        if (boost::algorithm::iequals(headerName, name))
            values.push_back(value);
    return values;
}

std::vector<std::string> HttpReply::getCookies() const
{
    std::vector<std::string> cookies;
    // Keeps the part before the first semicolon: "id=7; Path=/" gives "id=7". Without a semicolon
    // find returns npos, and substr then takes the whole value.
    for (const auto& value : getHeaderValues("Set-Cookie"))
        cookies.push_back(value.substr(0, value.find(';')));
    return cookies;
}

std::string HttpReply::headersToString() const
{
    std::string text;
    for (const auto& [name, value] : headers)
    {
        // The line break goes before each header but the first, so the text does not end in one.
        // The form for sending comes from toBuffers, with "\r\n".
        if (!text.empty())
            text += '\n';
        text += name;
        text += ": ";
        text += value;
    }
    return text;
}

std::shared_ptr<utils::JsonValue> HttpReply::contentAsJson() const
{
    // Parses the first buffer only, so content spread over several needs joinedContent instead.
    // With no buffers, empty text is parsed.
    return utils::JsonValue::parseTextDefault(content.empty() ? std::string_view() : std::string_view(content.front()));
}

std::string HttpReply::joinedContent() const
{
    std::string text;
    for (const auto& buffer : content)
        text += buffer;
    return text;
}

// The views point into this reply's headers and content, so the reply must stay alive and
// unchanged until they have been sent.
std::vector<std::string_view> HttpReply::toBuffers() const
{
    static constexpr std::string_view separator = ": ";
    static constexpr std::string_view lineEnd = "\r\n";
    std::vector<std::string_view> buffers;
    // Two for the status line and the blank line, four for each header and one for each content
    // buffer: three headers and one buffer make 2 + 12 + 1 = 15.
    buffers.reserve(2 + headers.size() * 4 + content.size());
    // No line end is added after it, so the text from statusLine has to bring its own.
    buffers.push_back(http::statusLine(status));
    for (const auto& [name, value] : headers)
    {
        buffers.push_back(name);
        buffers.push_back(separator);
        buffers.push_back(value);
        buffers.push_back(lineEnd);
    }
    // The empty line that ends the headers; it is needed even when there is no content.
    buffers.push_back(lineEnd);
    for (const auto& buffer : content)
        buffers.push_back(buffer);
    return buffers;
}

std::string_view HttpReply::stockContent(int status)
{
    for (const auto& [code, page] : stockPages)
        if (code == status)
            return page;
    if (status == 502)
        return badGatewayPage;
    if (status == 503)
        return serviceUnavailablePage;
    // Also the answer for a status that has no page: 418 gets the text of the 500 page, though
    // stockReply still sends 418 as the status.
    return internalServerErrorPage;
}

HttpReply HttpReply::htmlReply(int status, std::string content)
{
    HttpReply reply(status, std::move(content));
    reply.addHeader("Content-Type", "text/html");
    return reply;
}

HttpReply HttpReply::stockReply(int status)
{
    // For 200 and 204 the page is empty, so the reply has a Content-Length of 0.
    return htmlReply(status, std::string(stockContent(status)));
}

// The text is sent as given; the caller answers for its being valid JSON.
HttpReply HttpReply::jsonReply(int status, std::string json)
{
    HttpReply reply(status, std::move(json));
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

// The caller passes data that is already compressed. Content-Length then counts the compressed
// bytes, and the size before compression travels in a header of its own.
HttpReply HttpReply::deflatedJsonReply(std::string compressed, std::uint64_t uncompressedLength)
{
    HttpReply reply(200, std::move(compressed));
    reply.addHeader("Content-Type", "application/json");
    reply.addHeader("Content-Encoding", "deflate");
    reply.addHeader("VQ-Uncompressed-Length", uncompressedLength);
    return reply;
}

HttpReply HttpReply::attachmentReply(const std::string& fileName, std::string content, bool xml)
{
    HttpReply reply(200, std::move(content));
    reply.addHeader("Content-Type", xml ? "text/xml" : "application/zip");
    // The name may come from a peer: a quote or a line break in it would end the header early.
    std::string safeName = fileName;
    for (char& c : safeName)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    reply.addHeader("Content-Disposition", "attachment; filename=\"" + safeName + "\"");
    return reply;
}

}  // namespace web
