#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/service/IApplication.h"
#include "app/service/IServerAssembly.h"

namespace service
{

// The process's one application. The service's main thread creates it while the control handler starts,
// stops and destroys it from another thread, so every access goes through this lock.
class ApplicationHolder
{
public:
    // Creates the application (a previous one is released first) and answers its initialisation code.
    int create(IServerAssembly& assembly, const ServerObjectsPtr& objects, const ApplicationFlags& flags);

    bool hasApplication() const;
    // True while create runs; read without the lock, so that a stop request can tell that the database waits of
    // an initialisation are what it would otherwise wait for.
    bool isCreating() const noexcept { return m_creating.load(); }
    // False when there is no application or it did not start.
    bool start(std::function<void()> onStarted);
    // Nothing when there is no application.
    void stop(StopKind kind);
    // Releases the modules, clears the pointer and then deletes the application; nothing when there is none.
    void destroy();

    // The process-wide holder.
    static ApplicationHolder& instance();

private:
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<IApplication> m_application;
    std::atomic<bool> m_creating{false};
};

// Tears down the process-wide application.
void destroyApplication();

}  // namespace service
