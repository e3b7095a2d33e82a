#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/http/HttpError.h"
#include "common/http/ReplyLimits.h"

namespace http
{

// An HTTP/1.x message read incrementally: bytes go in as they arrive, in pieces of any size, and the
// message tells when its header block and the whole message are complete. Body bytes are handed to
// onBody, which derived classes use to keep them.
class Message
{
public:
    using Field = std::pair<std::string, std::string>;

    virtual ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Feeds received bytes; throws http::Error when the parser refuses them, http::TooLarge when they
    // pass a limit. Bytes after a complete message are not taken. Returns the bytes taken.
    std::size_t parse(const char* data, std::size_t size);
    std::size_t parse(std::string_view bytes) { return parse(bytes.data(), bytes.size()); }

    // Bounds what the message takes from now on: a header block past limits.headBytes, a body past
    // limits.bodyBytes, or a Content-Length above it (refused as soon as the header block is complete).
    // The header block is fed to the parser no further than its limit. Without a call, no bound.
    void setLimits(const ReplyLimits& limits) noexcept
    {
        m_headLimit = limits.headBytes;
        m_bodyLimit = limits.bodyBytes;
    }

    bool isHeaderComplete() const noexcept { return m_headerComplete; }
    bool isComplete() const noexcept { return m_complete; }
    int statusCode() const noexcept { return m_statusCode; }
    unsigned versionMajor() const noexcept { return m_versionMajor; }
    unsigned versionMinor() const noexcept { return m_versionMinor; }

    // The first field of that name in any letter case; empty when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // Every field in arrival order.
    const std::vector<Field>& headers() const noexcept { return m_headers; }

    // Makes the message ready for a new one: the parser back at its start, fields and status dropped;
    // the limits stay.
    virtual void renew();
    // Releases what the message holds.
    virtual void clear();

protected:
    enum class Kind
    {
        Request,
        Response,
    };
    explicit Message(Kind kind);

    // A piece of the body as the parser decoded it (chunked framing removed).
    virtual void onBody(const char* data, std::size_t size);

private:
    struct Parser;
    friend struct Parser;

    // One call of the parser; throws as parse does.
    std::size_t execute(const char* data, std::size_t size);

    Kind m_kind;
    std::unique_ptr<Parser> m_parser;
    std::vector<Field> m_headers;
    std::string m_fieldName;
    std::string m_fieldValue;
    bool m_inValue = false;
    bool m_headerComplete = false;
    bool m_complete = false;
    int m_statusCode = 0;
    unsigned m_versionMajor = 0;
    unsigned m_versionMinor = 0;
    std::size_t m_headLimit = std::numeric_limits<std::size_t>::max();
    std::size_t m_bodyLimit = std::numeric_limits<std::size_t>::max();
    std::size_t m_headBytes = 0;
    std::size_t m_bodyBytes = 0;
    std::optional<TooLarge::Part> m_tooLarge;
};

// A message parsed as an HTTP response.
class Response : public Message
{
public:
    Response() : Message(Kind::Response) {}
};

// A message that keeps its body in a string.
template <typename MessageType>
class BufferedMessage : public MessageType
{
public:
    std::string body;

    void renew() override
    {
        MessageType::renew();
        body.clear();
    }
    void clear() override
    {
        MessageType::clear();
        std::string().swap(body);
    }

protected:
    void onBody(const char* data, std::size_t size) override { body.append(data, size); }
};

}  // namespace http
