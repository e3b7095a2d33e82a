#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils
{
class JsonValue;
}

namespace web
{

// What a route answers and the connection writes back: headers in the order they were added (a name
// may repeat), body buffers written one after the other, and the status.
class HttpReply
{
public:
    using Header = std::pair<std::string, std::string>;

    std::vector<Header> headers;
    std::vector<std::string> content;
    int status = 500;

    // No headers, one empty buffer, status 500.
    HttpReply();
    // One buffer and its "Content-Length".
    HttpReply(int status, std::string body);

    int getStatus() const noexcept { return status; }

    // Appends; never replaces a header of the same name.
    void addHeader(std::string name, std::string value);
    void addHeader(std::string name, const char* value);
    void addHeader(std::string name, std::uint64_t value);
    // Writes the size of all buffers into the first "Content-Length" (any case), or adds one.
    void setContentLength();
    std::vector<std::string> getHeaderValues(std::string_view name) const;
    // Each "Set-Cookie" value up to its first ';'.
    std::vector<std::string> getCookies() const;
    // "name: value" lines joined by '\n', for logging.
    std::string headersToString() const;
    // The first buffer parsed as JSON; JsonParserError when it is not.
    std::shared_ptr<utils::JsonValue> contentAsJson() const;
    // The body buffers as one text.
    std::string joinedContent() const;
    // The pieces of one gathered write: status line, headers, blank line, body buffers. They point into
    // this reply and into the static status lines.
    std::vector<std::string_view> toBuffers() const;

    static std::string_view stockContent(int status);
    static HttpReply htmlReply(int status, std::string content);
    static HttpReply stockReply(int status);
    static HttpReply jsonReply(int status, std::string json);
    static HttpReply deflatedJsonReply(std::string compressed, std::uint64_t uncompressedLength);
    static HttpReply attachmentReply(const std::string& fileName, std::string content, bool xml);
};

}  // namespace web
