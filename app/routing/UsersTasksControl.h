#pragma once

#include "web/handlers/IUsersTasksControl.h"

namespace tasks
{
class UsersTasksManager;
}

namespace application
{

// The console's task routes' view of the users' background task manager.
class UsersTasksControl : public web::IUsersTasksControl
{
public:
    explicit UsersTasksControl(tasks::UsersTasksManager& manager) : m_manager(manager) {}

    std::shared_future<int> pauseTask(std::int32_t taskId, const da::AuditActor* actor) override;
    std::shared_future<int> deleteTask(std::int32_t taskId, const da::AuditActor* actor) override;
    void resumeTask(std::int32_t taskId, const da::AuditActor* actor, bool refreshAccess) override;
    bool startTask(std::int32_t type, std::int32_t taskId) override;

private:
    tasks::UsersTasksManager& m_manager;
};

}  // namespace application
