#include "app/routing/UsersTasksControl.h"

#include "tasks/background/UsersTasksManager.h"

namespace application
{

std::shared_future<int> UsersTasksControl::pauseTask(std::int32_t taskId, const da::AuditActor* actor)
{
    return m_manager.pauseTask(taskId, actor);
}

std::shared_future<int> UsersTasksControl::deleteTask(std::int32_t taskId, const da::AuditActor* actor)
{
    return m_manager.deleteTask(taskId, actor);
}

void UsersTasksControl::resumeTask(std::int32_t taskId, const da::AuditActor* actor, bool refreshAccess)
{
    m_manager.resumeTask(taskId, actor, refreshAccess);
}

bool UsersTasksControl::startTask(std::int32_t type, std::int32_t taskId)
{
    return m_manager.startTask(type, taskId, false);
}

}  // namespace application
