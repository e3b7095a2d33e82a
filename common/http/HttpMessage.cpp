#include "common/http/HttpMessage.h"

#include <strings.h>

#include <algorithm>
#include <climits>

#include <http_parser.h>

#include "common/http/HttpError.h"

namespace http
{

struct Message::Parser
{
    http_parser parser{};
    http_parser_settings settings{};

    static Message& owner(http_parser* p) { return *static_cast<Message*>(p->data); }

    static void flushField(Message& m)
    {
        if (!m.m_fieldName.empty())
            m.m_headers.emplace_back(std::move(m.m_fieldName), std::move(m.m_fieldValue));
        m.m_fieldName.clear();
        m.m_fieldValue.clear();
        m.m_inValue = false;
    }

    static int onHeaderField(http_parser* p, const char* at, std::size_t length)
    {
        Message& m = owner(p);
        if (m.m_inValue)
            flushField(m);
        m.m_fieldName.append(at, length);
        return 0;
    }

    static int onHeaderValue(http_parser* p, const char* at, std::size_t length)
    {
        Message& m = owner(p);
        m.m_inValue = true;
        m.m_fieldValue.append(at, length);
        return 0;
    }

    static int onHeadersComplete(http_parser* p)
    {
        Message& m = owner(p);
        flushField(m);
        m.m_headerComplete = true;
        m.m_statusCode = static_cast<int>(p->status_code);
        m.m_versionMajor = p->http_major;
        m.m_versionMinor = p->http_minor;
        // An announced body past the limit is refused before any of it is read.
        if (p->content_length != ULLONG_MAX && p->content_length > m.m_bodyLimit)
        {
            m.m_tooLarge = TooLarge::Part::Body;
            return -1;
        }
        return 0;
    }

    static int onBody(http_parser* p, const char* at, std::size_t length)
    {
        Message& m = owner(p);
        if (length > m.m_bodyLimit - m.m_bodyBytes)
        {
            m.m_tooLarge = TooLarge::Part::Body;
            return -1;
        }
        m.m_bodyBytes += length;
        m.onBody(at, length);
        return 0;
    }

    static int onMessageComplete(http_parser* p)
    {
        owner(p).m_complete = true;
        // Bytes after the message belong to no one here: stop taking them.
        http_parser_pause(p, 1);
        return 0;
    }

    explicit Parser(Message& message, Kind kind)
    {
        http_parser_settings_init(&settings);
        settings.on_header_field = &onHeaderField;
        settings.on_header_value = &onHeaderValue;
        settings.on_headers_complete = &onHeadersComplete;
        settings.on_body = &onBody;
        settings.on_message_complete = &onMessageComplete;
        reset(message, kind);
    }

    void reset(Message& message, Kind kind)
    {
        http_parser_init(&parser, kind == Kind::Request ? HTTP_REQUEST : HTTP_RESPONSE);
        parser.data = &message;
    }
};

Message::Message(Kind kind) : m_kind(kind), m_parser(std::make_unique<Parser>(*this, kind)) {}

Message::~Message() = default;

std::size_t Message::execute(const char* data, std::size_t size)
{
    const std::size_t taken = http_parser_execute(&m_parser->parser, &m_parser->settings, data, size);
    if (m_tooLarge)
        throw TooLarge(*m_tooLarge, *m_tooLarge == TooLarge::Part::Head ? m_headLimit : m_bodyLimit);
    const auto error = HTTP_PARSER_ERRNO(&m_parser->parser);
    if (error != HPE_OK && error != HPE_PAUSED)
        throw Error(http_errno_description(error));
    return taken;
}

std::size_t Message::parse(const char* data, std::size_t size)
{
    if (m_complete || size == 0)
        return 0;
    if (m_tooLarge)
        throw TooLarge(*m_tooLarge, *m_tooLarge == TooLarge::Part::Head ? m_headLimit : m_bodyLimit);
    std::size_t taken = 0;
    if (!m_headerComplete)
    {
        // The parser sees no more of an unfinished header block than the limit allows.
        const std::size_t room = m_headLimit - m_headBytes;
        if (room == 0)
        {
            m_tooLarge = TooLarge::Part::Head;
            throw TooLarge(TooLarge::Part::Head, m_headLimit);
        }
        taken = execute(data, std::min(size, room));
        if (!m_headerComplete)
        {
            m_headBytes += taken;
            if (m_headBytes >= m_headLimit)
            {
                m_tooLarge = TooLarge::Part::Head;
                throw TooLarge(TooLarge::Part::Head, m_headLimit);
            }
            return taken;
        }
    }
    if (taken < size && !m_complete)
        taken += execute(data + taken, size - taken);
    return taken;
}

std::string Message::header(std::string_view name) const
{
    for (const auto& [fieldName, value] : m_headers)
        if (fieldName.size() == name.size() && ::strncasecmp(fieldName.data(), name.data(), name.size()) == 0)
            return value;
    return {};
}

bool Message::hasHeader(std::string_view name) const
{
    for (const auto& field : m_headers)
        if (field.first.size() == name.size() && ::strncasecmp(field.first.data(), name.data(), name.size()) == 0)
            return true;
    return false;
}

void Message::renew()
{
    m_parser->reset(*this, m_kind);
    m_headers.clear();
    m_fieldName.clear();
    m_fieldValue.clear();
    m_inValue = false;
    m_headerComplete = false;
    m_complete = false;
    m_statusCode = 0;
    m_versionMajor = 0;
    m_versionMinor = 0;
    m_headBytes = 0;
    m_bodyBytes = 0;
    m_tooLarge.reset();
}

void Message::clear()
{
    renew();
    std::vector<Field>().swap(m_headers);
}

void Message::onBody(const char*, std::size_t) {}

}  // namespace http
