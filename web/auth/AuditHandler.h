#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/IAuditContext.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace web
{

// Gives audited routes an audit context and records the calls that did not succeed.
class AuditHandler : public std::enable_shared_from_this<AuditHandler>
{
public:
    // The audit context of one call, on the adapter's stack.
    class AuditHelper : public audit_log::IAuditContext
    {
    public:
        AuditHelper(ah::DatabaseObjectType objectType, ah::ActionHistoryOperation operation,
                    audit_log::IActionHistoryStore* store);

        const boost::uuids::uuid& getUserUuid() const override { return m_user; }
        void markWritten() override { m_written = true; }

        // Set from a verified token (or, on the login routes, by the handler once it knows the user).
        void setUserUuid(const boost::uuids::uuid& user) { m_user = user; }
        void setObjectId(std::int64_t objectId) { m_objectId = objectId; }
        // For a handler whose route's operation depends on the request (a shared body of several routes).
        void setOperation(ah::ActionHistoryOperation operation) { m_operation = operation; }
        // For a route whose object type is known only from its request (comments on any kind of object).
        void setObjectType(ah::DatabaseObjectType objectType) { m_objectType = objectType; }

        std::int64_t objectId() const noexcept { return m_objectId; }
        ah::DatabaseObjectType objectType() const noexcept { return m_objectType; }
        ah::ActionHistoryOperation operation() const noexcept { return m_operation; }
        bool isWritten() const noexcept { return m_written; }

        // Stores the route's record with this status; nothing while the user is unknown.
        void writeRecord(ah::ActionHistoryStatus status);
        // The handler's own record about an object; marks the context written.
        void auditObject(std::int64_t objectId, ah::ActionHistoryStatus status,
                         std::optional<std::string> note = std::nullopt);

    private:
        std::int64_t m_objectId = 0;
        ah::DatabaseObjectType m_objectType;
        ah::ActionHistoryOperation m_operation;
        boost::uuids::uuid m_user{};
        audit_log::IActionHistoryStore* m_store;
        bool m_written = false;
    };

    explicit AuditHandler(audit_log::IActionHistoryStore* store) : m_store(store) {}

    // 200 and 204 succeed, 403 is forbidden, everything else failed.
    static ah::ActionHistoryStatus classify(int status);

    // Outer: (request, body, token, connection). Inner: (request, body, token, connection, context).
    // The context has no user until the authorisation inside has verified the token, so a refusal of
    // an unverified token leaves no record in anybody's name.
    template <typename Inner>
    auto audit(Inner inner, ah::DatabaseObjectType objectType, ah::ActionHistoryOperation operation)
    {
        return [self = shared_from_this(), inner = std::move(inner), objectType,
                operation](const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           std::shared_ptr<IConnection> connection) -> HttpReply {
            AuditHelper context(objectType, operation, self->m_store);
            HttpReply reply = inner(request, body, token, std::move(connection), context);
            finish(context, reply);
            return reply;
        };
    }

    // Outer: (request, body, connection). Inner: (request, body, connection, context). The context
    // starts without a user; a record is written only when the handler has set one.
    template <typename Inner>
    auto auditWithoutToken(Inner inner, ah::DatabaseObjectType objectType, ah::ActionHistoryOperation operation)
    {
        return [self = shared_from_this(), inner = std::move(inner), objectType,
                operation](const HttpRequest& request, HttpRequestBodyView body,
                           std::shared_ptr<IConnection> connection) -> HttpReply {
            AuditHelper context(objectType, operation, self->m_store);
            HttpReply reply = inner(request, body, std::move(connection), context);
            finish(context, reply);
            return reply;
        };
    }

private:
    static void finish(AuditHelper& context, const HttpReply& reply);

    audit_log::IActionHistoryStore* m_store;
};

}  // namespace web
