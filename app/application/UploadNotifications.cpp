#include "app/application/UploadNotifications.h"

#include "db/notifications/NotificationHandler.h"
#include "eventwriter/delayed/ISqlClientsStatusWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

namespace application
{

UploadNotifications::UploadNotifications(da::NotificationHandler* notifications,
                                         std::shared_ptr<eventwriter::SqlDelayedWriters> delayedWriters)
    : m_notifications(notifications), m_delayedWriters(std::move(delayedWriters))
{
}

void UploadNotifications::onFullDisk(const std::string& rootName, std::uint64_t requiredBytes)
{
    if (m_notifications)
        m_notifications->onFullDisk(rootName, requiredBytes);
}

void UploadNotifications::sentEvents(std::int32_t computerId)
{
    if (!m_delayedWriters)
        return;
    if (eventwriter::ISqlClientsStatusWriter* status = m_delayedWriters->clientsStatus())
        status->stampNow(computerId);
}

void UploadNotifications::setEvaluatedWith(std::int32_t, const events::EvaluatedWithVersions&) {}

}  // namespace application
