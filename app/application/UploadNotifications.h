#pragma once

#include <memory>

#include "events/ingestion/IFullDiskNotifier.h"
#include "events/ingestion/IUploadClientsStatus.h"

namespace da
{
class NotificationHandler;
}  // namespace da
namespace eventwriter
{
class SqlDelayedWriters;
}  // namespace eventwriter

namespace application
{

// What the upload handler tells the rest of the server: a short disk to the notifications, a computer's
// upload to the agents' status records.
class UploadNotifications : public events::IFullDiskNotifier, public events::IUploadClientsStatus
{
public:
    // Either may be null: that part then goes nowhere.
    UploadNotifications(da::NotificationHandler* notifications,
                        std::shared_ptr<eventwriter::SqlDelayedWriters> delayedWriters);

    void onFullDisk(const std::string& rootName, std::uint64_t requiredBytes) override;
    void sentEvents(std::int32_t computerId) override;
    // The agents' status records keep no evaluated-with versions yet.
    void setEvaluatedWith(std::int32_t computerId, const events::EvaluatedWithVersions& versions) override;

private:
    da::NotificationHandler* m_notifications;
    std::shared_ptr<eventwriter::SqlDelayedWriters> m_delayedWriters;
};

}  // namespace application
