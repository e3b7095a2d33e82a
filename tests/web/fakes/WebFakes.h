/*
 * Lets tests drive request handling without real providers, stores or sockets. Tokens are built
 * with readable signatures, public fields steer the answers of the authentication, authorization
 * and sign-on fakes, and the recording stores keep what they receive for later inspection. The
 * connection fake ties this together: it holds the first reply, wakes a waiting test and then runs
 * the close callbacks. Its state and the audit records are guarded by mutexes, while the
 * authentication switches and the slow-request entries are plain fields.
 */
#pragma once

// Fakes of the peers of the request gate, shared by the web and the routing tests.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/utils/Base64Url.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/IAuthenticationProvider.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/IBearerSignOn.h"
#include "web/auth/IRestApiLimiter.h"
#include "web/auth/ISlowRequestStore.h"
#include "web/auth/TokenProviderError.h"
#include "web/http/HttpReply.h"
#include "web/http/IAsyncReply.h"
#include "web/http/IConnection.h"

namespace webtest
{

// A compact token over a payload; the signature is a fixed text the fakes check.
inline std::string makeToken(const std::string& payloadJson, const std::string& signature = "sig")
{
    // The signature is appended as it is, not encoded, so that a fake can recognise it at the end
    // of the token text.
    return base64::encodeUrl(R"({"alg":"HS256"})") + "." + base64::encodeUrl(payloadJson) + "." + signature;
}

inline constexpr const char* aliceUuid = "11111111-2222-3333-4444-555555555555";
inline constexpr const char* bobUuid = "99999999-8888-7777-6666-555555555555";

inline std::string userToken(const char* user, const std::string& signature = "sig")
{
    // The session id is the same for both users, so tokens made here differ by user and signature
    // but not by session.
    return makeToken(std::string(R"({"sub":")") + user + R"(","sid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})",
                     signature);
}

// Verification fails for the signature "forged"; sessions are open unless closed; refresh appends "+".
class FakeAuthentication : public web::IAuthenticationProvider
{
public:
    // These switches have no lock; set them before other threads start using the fake.
    bool sessionOpen = true;
    bool tokenActive = true;
    bool refreshThrows = false;
    std::vector<std::string> disposedUsers;

    bool updateSession(const jwt::Token&) override { return sessionOpen; }
    void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>&) override {}
    void verifyToken(const jwt::Token& token) override
    {
        // The dot in the suffix makes the whole last segment count: "a.b.forged" is refused,
        // "a.b.notforged" passes.
        if (token.text().ends_with(".forged"))
            throw web::TokenProviderError("bad signature");
    }
    bool isTokenActive(const jwt::Token&, bool) override { return tokenActive; }
    // The failure switch is tested first, so it throws even when no update was asked for. The "+"
    // lands on the signature segment, leaving header and payload readable while the test can tell
    // the new token from the old.
    std::optional<jwt::Token> refreshToken(const jwt::Token& token, bool updateToken) override
    {
        if (refreshThrows)
            throw std::runtime_error("no key");
        if (!updateToken)
            return std::nullopt;
        return jwt::Token(token.text() + "+");
    }
};

// Users are allowed unless listed as refused; unknown users throw.
class FakeAuthorization : public web::IAuthorizationProvider
{
public:
    // Both sets hold UUID text as toText writes it, in lower case with hyphens, like aliceUuid;
    // any other spelling would not match.
    std::set<std::string> refused;
    std::set<std::string> unknown;
    std::atomic<int> calls{0};

    bool authorize(const jwt::Token::UserUuid& user, const std::string&, std::span<const taliso::AccessRight>) override
    {
        // Counted before the lookup, so a call that ends in an exception is included. A user
        // listed in both sets throws and is not merely refused.
        ++calls;
        std::string text = toText(user);
        if (unknown.count(text))
            throw web::AuthorizationProviderError("unknown user");
        return refused.count(text) == 0;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}

    static std::string toText(const boost::uuids::uuid& uuid);
};

class FakeSignOn : public web::IBearerSignOn
{
public:
    int status = 200;
    int calls = 0;
    int bearerLogin(const jwt::Token&) override
    {
        ++calls;
        return status;
    }
};

class FakeLimiter : public rest_limiter::IRestApiLimiter
{
public:
    // Keeps a reference, so the flag must outlive the limiter. In return a test can flip the
    // answer after handing the limiter over.
    explicit FakeLimiter(std::atomic<bool>& allow) : m_allow(allow) {}
    bool isAllowed(const jwt::Token::UserUuid&, utils::TimePoint) override { return m_allow.load(); }

private:
    std::atomic<bool>& m_allow;
};

class RecordingAuditStore : public audit_log::IActionHistoryStore
{
public:
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
        return true;
    }
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // storing.
    std::vector<ah::ActionHistoryRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ah::ActionHistoryRecord> m_records;
};

class RecordingSlowRequestStore : public web::ISlowRequestStore
{
public:
    // Owns its strings because the insert call passes views, which need not stay valid after it
    // returns.
    struct Entry
    {
        boost::uuids::uuid user;
        std::string request, body, reply;
        int status;
        utils::Ticks duration;
    };
    bool result = true;
    std::vector<Entry> entries;

    bool insertSlowRequest(const boost::uuids::uuid& user, std::string_view request, std::string_view requestBody,
                           std::string_view replyText, int status, utils::Ticks duration) override
    {
        // The entry is kept even when result is false, so a test can simulate a failed insert and
        // still see what was sent.
        entries.push_back(
            {user, std::string(request), std::string(requestBody), std::string(replyText), status, duration});
        return result;
    }
};

// A connection that keeps the one reply it is given, as the real one does, and lets a test wait for it.
class FakeConnection : public web::IConnection
{
public:
    void start(int) override {}
    // Closes with its one reply, as the real one does once the reply is written.
    void reply(const web::HttpReply& reply) override
    {
        std::vector<std::function<void()>> closed;
        {
            std::lock_guard lock(m_mutex);
            // The first reply wins; later ones are dropped and do not run the callbacks again.
            if (m_replied)
                return;
            m_replied = true;
            m_reply = reply;
            m_changed.notify_all();
            // The callbacks are taken out under the lock but run after it is released. One that
            // called isReplied or whenClosed with the mutex held would lock it twice on the same
            // thread.
            closed.swap(m_closedCallbacks);
        }
        for (const auto& callback : closed)
            callback();
    }
    void whenClosed(std::function<void()> callback) override
    {
        {
            // Checking and adding happen under one lock, so a reply cannot slip in between and
            // leave the callback waiting forever. After a reply the callback runs at once, on the
            // caller's thread.
            std::lock_guard lock(m_mutex);
            if (!m_replied)
            {
                m_closedCallbacks.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }
    std::string remoteAddress() override { return "127.0.0.1"; }
    bool isReplied() const override
    {
        std::lock_guard lock(m_mutex);
        return m_replied;
    }
    void setTimeoutStatus(int status) override { timeoutStatus = status; }
    // Builds the body and reply on the calling thread, before returning. A standard exception
    // becomes a 500 reply; if a reply was already given, the work is still done but its result is
    // dropped.
    void replyAsync(web::IAsyncReply& asyncReply) override
    {
        web::HttpReply made;
        try
        {
            made = asyncReply.getReply(asyncReply.getBody());
        }
        catch (const std::exception&)
        {
            made = web::HttpReply::stockReply(500);
        }
        reply(made);
    }

    // The reply once it has come, waiting for it up to a generous limit (not a timing assertion).
    std::optional<web::HttpReply> waitForReply(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a reply that came before the wait and a spurious wake-up. When
        // the limit passes, the result is empty.
        if (!m_changed.wait_for(lock, limit, [this] { return m_replied; }))
            return std::nullopt;
        return m_reply;
    }
    // Does not wait: an empty result means no reply has come yet.
    std::optional<web::HttpReply> currentReply() const
    {
        std::lock_guard lock(m_mutex);
        return m_replied ? std::optional<web::HttpReply>(m_reply) : std::nullopt;
    }

    // Just records the last status set, starting at 408; no timer in this class acts on it. Being
    // atomic, it can be read without the mutex.
    std::atomic<int> timeoutStatus{408};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_replied = false;
    web::HttpReply m_reply;
    std::vector<std::function<void()>> m_closedCallbacks;
};

inline std::string FakeAuthorization::toText(const boost::uuids::uuid& uuid)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < uuid.size(); ++i)
    {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives the usual groups of 8, 4, 4, 4 and
        // 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        // The high half of the byte comes first, so 0x5a is written as "5a".
        text += digits[uuid.data[i] >> 4];
        text += digits[uuid.data[i] & 15];
    }
    return text;
}

}  // namespace webtest
