#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <unordered_map>

#include "common/threads/BackgroundTasksManager.h"
#include "db/access/DataAreaSupplier.h"
#include "tasks/background/IBackgroundTaskFactory.h"

namespace utils
{
class ConfigurationManager;
}
namespace da
{
struct AuditActor;
class IActionHistoryData;
class IBackgroundTasksData;
}  // namespace da

namespace tasks
{

// Runs the users' background tasks ("Background Tasks Manager"): creates task objects through one factory
// per task type, starts, pauses, stops, resumes and deletes tasks, keeps their stored state in step, and at
// server start resumes the tasks that were pending or running when the server stopped.
class UsersTasksManager : public utils::BackgroundTasksManager
{
public:
    struct StopResult
    {
        bool found = false;
        std::shared_future<int> done;
    };

    // The stored tasks, and the audit record of a deletion, of one object per call.
    using Data = da::DataAreasSupplier<da::IBackgroundTasksData, da::IActionHistoryData>;

    UsersTasksManager(Data data, IReporting& reporting, const utils::ConfigurationManager& configuration,
                      int maxRunningTasks);
    ~UsersTasksManager() override;

    // The first factory registered for a type stays.
    void registerTaskFactory(std::int32_t type, std::unique_ptr<IBackgroundTaskFactory> factory);
    // False for a type without a factory.
    bool startTask(std::int32_t type, int id, bool restart);
    // Asks a started task to stop (and, with remove, to delete its stored task); a queued task that never
    // started is dropped unrun.
    StopResult stopTask(int id, bool remove);
    std::shared_future<int> pauseTask(int id, const da::AuditActor* actor);
    std::shared_future<int> deleteTask(int id, const da::AuditActor* actor);
    // refreshAccess is handed to the data access's resume unchanged.
    void resumeTask(int id, const da::AuditActor* actor, bool refreshAccess);
    // Once at start, after the factories are registered.
    void resumeStoredTasks();
    // At the server's stop: asks the running tasks to stop and waits for them; the stored states stay, so
    // that the next start resumes them. Every later request finds the manager stopping.
    void shutdown() { stopManager(); }

protected:
    void onTaskStarting(int id) override;
    void onTaskReaped(int id) override;

private:
    struct PendingRestart
    {
        std::int32_t type = 0;
        bool restart = false;
    };

    std::unique_ptr<utils::IBackgroundTask> createTask(std::int32_t type, int id, bool restart);

    Data m_data;
    const utils::ConfigurationManager& m_configuration;
    std::unordered_map<std::int32_t, std::unique_ptr<IBackgroundTaskFactory>> m_factories;
    std::mutex m_factoriesMutex;
    // Tasks resumed while their previous object was still ending: started anew once that object is reaped.
    // Guarded by the manager's lock.
    std::map<int, PendingRestart> m_restartAfterReap;
};

}  // namespace tasks
