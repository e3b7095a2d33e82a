#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "agents/shell/IShellSocket.h"
#include "common/utils/Base64Url.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/IAuthenticationProvider.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/IRestApiLimiter.h"

namespace shelltest
{

using shell_commander::IShellSocket;

// A WebSocket the test drives by hand: it opens, receives and ends when told, and keeps what the broker
// sent and the codes it closed with.
class FakeSocket : public IShellSocket
{
public:
    void send(const std::string& message) override
    {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(message);
    }
    void close(std::uint16_t code) override
    {
        std::lock_guard lock(m_mutex);
        m_closes.push_back(code);
    }
    std::uint16_t peerCloseCode() const override { return peerCode; }
    void setOpenHandler(OpenHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_open = std::move(handler);
    }
    void setMessageHandler(MessageHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_message = std::move(handler);
    }
    void setCloseHandler(CloseHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_close = std::move(handler);
    }

    void open()
    {
        OpenHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_open;
        }
        handler();
    }
    void receive(std::string message)
    {
        MessageHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_message;
        }
        if (handler)
            handler(message);
    }
    void end(const boost::system::error_code& error = {})
    {
        CloseHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_close;
        }
        handler(error);
    }
    std::vector<std::string> sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<std::uint16_t> closes() const
    {
        std::lock_guard lock(m_mutex);
        return m_closes;
    }

    std::uint16_t peerCode = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_sent;
    std::vector<std::uint16_t> m_closes;
    OpenHandler m_open;
    MessageHandler m_message;
    CloseHandler m_close;
};

class RecordingAudit : public audit_log::IActionHistoryStore
{
public:
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
        return true;
    }
    // (operation, status, user) of every record, in order.
    std::vector<std::tuple<int, int, boost::uuids::uuid>> entries() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::tuple<int, int, boost::uuids::uuid>> result;
        for (const auto& r : m_records)
        {
            EXPECT_EQ(r.objectType, 3);
            EXPECT_EQ(r.objectId, 5);
            result.emplace_back(r.operation, r.status, r.userUuid.value_or(boost::uuids::uuid{}));
        }
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ah::ActionHistoryRecord> m_records;
};

// Sessions are open and tokens valid unless their signature is "forged"; every user holds every right.
class OpenAuthentication : public web::IAuthenticationProvider
{
public:
    bool updateSession(const jwt::Token&) override { return true; }
    void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>&) override {}
    void verifyToken(const jwt::Token&) override {}
    bool isTokenActive(const jwt::Token& token, bool) override { return !token.text().ends_with(".forged"); }
    std::optional<jwt::Token> refreshToken(const jwt::Token&, bool) override { return std::nullopt; }
};

class RecordingAuthorization : public web::IAuthorizationProvider
{
public:
    bool authorize(const jwt::Token::UserUuid&, const std::string&, std::span<const taliso::AccessRight> given) override
    {
        std::lock_guard lock(m_mutex);
        rights.assign(given.begin(), given.end());
        return true;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
    std::vector<taliso::AccessRight> rights;

private:
    std::mutex m_mutex;
};

class AllowAll : public rest_limiter::IRestApiLimiter
{
public:
    bool isAllowed(const jwt::Token::UserUuid&, utils::TimePoint) override { return true; }
};

inline std::string tokenOf(const char* user, const char* signature = "sig")
{
    return base64::encodeUrl(R"({"alg":"HS256"})") + "." +
           base64::encodeUrl(std::string(R"({"sub":")") + user + R"(","sid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})") +
           "." + signature;
}

}  // namespace shelltest
