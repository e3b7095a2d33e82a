#pragma once

#include <cstdint>
#include <future>

namespace da
{
struct AuditActor;
}  // namespace da

namespace web
{

// The users' background task manager as the console's task routes drive it. Every operation works on the
// stored task as well as on its running object; a returned future becomes ready once the task's thread
// has ended, or at once when no thread had to be waited for.
class IUsersTasksControl
{
public:
    virtual ~IUsersTasksControl() = default;

    // A Pending or Running task becomes Paused and is stopped; other states are left alone.
    virtual std::shared_future<int> pauseTask(std::int32_t taskId, const da::AuditActor* actor) = 0;
    // A running task is stopped and removes itself; any other is marked removed at once.
    virtual std::shared_future<int> deleteTask(std::int32_t taskId, const da::AuditActor* actor) = 0;
    // A Paused, Completed, MaxAlarmsReached or failed task runs again; refreshAccess rebuilds a search
    // task's computer access from the connection's temporary computer table.
    virtual void resumeTask(std::int32_t taskId, const da::AuditActor* actor, bool refreshAccess) = 0;
    // Runs a newly stored task of the type; false when no kind of task of that type is known.
    virtual bool startTask(std::int32_t type, std::int32_t taskId) = 0;
};

}  // namespace web
