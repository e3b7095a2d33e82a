/*
 * Decides which calls leave an audit record and stores it. A handler may record an object itself
 * through auditObject, which marks the context written; once the handler has returned, finish
 * classifies the reply's status and writes a record for an unsuccessful call that is still
 * unmarked. Without a store nothing is kept.
 */
#include "web/auth/AuditHandler.h"

namespace web
{

AuditHandler::AuditHelper::AuditHelper(ah::DatabaseObjectType objectType, ah::ActionHistoryOperation operation,
                                       audit_log::IActionHistoryStore* store)
    : m_objectType(objectType), m_operation(operation), m_store(store)
{
}

void AuditHandler::AuditHelper::writeRecord(ah::ActionHistoryStatus status)
{
    if (m_user.is_nil() || !m_store)
        return;
    m_store->tryStoreObject(ah::ActionHistoryRecord(m_objectId, static_cast<std::int32_t>(m_objectType),
                                                    static_cast<std::int32_t>(m_operation),
                                                    static_cast<std::int32_t>(status), m_user, std::nullopt));
    m_written = true;
}

void AuditHandler::AuditHelper::auditObject(std::int64_t objectId, ah::ActionHistoryStatus status,
                                            std::optional<std::string> note)
{
    // Unlike writeRecord, a missing user does not stop this record: it is stored with no user. The
    // context is marked written even without a store, which keeps finish from trying to add a
    // second record.
    if (m_store)
        m_store->tryStoreObject(ah::ActionHistoryRecord(
            objectId, static_cast<std::int32_t>(m_objectType), static_cast<std::int32_t>(m_operation),
            static_cast<std::int32_t>(status),
            m_user.is_nil() ? std::nullopt : std::optional<boost::uuids::uuid>(m_user), std::move(note)));
    m_written = true;
}

ah::ActionHistoryStatus AuditHandler::classify(int status)
{
    if (status == 200 || status == 204)
        return ah::ActionHistoryStatus::Success;
    if (status == 403)
        return ah::ActionHistoryStatus::Forbidden;
    return ah::ActionHistoryStatus::Failure;
}

void AuditHandler::finish(AuditHelper& context, const HttpReply& reply)
{
    const ah::ActionHistoryStatus result = classify(reply.getStatus());
    if (!context.isWritten() && result != ah::ActionHistoryStatus::Success)
        context.writeRecord(result);
}

}  // namespace web
