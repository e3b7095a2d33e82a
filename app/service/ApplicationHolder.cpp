#include "app/service/ApplicationHolder.h"

namespace service
{

int ApplicationHolder::create(IServerAssembly& assembly, const ServerObjectsPtr& objects, const ApplicationFlags& flags)
{
    std::lock_guard lock(m_mutex);
    struct Creating
    {
        std::atomic<bool>& flag;
        explicit Creating(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Creating() { flag = false; }
    } creating(m_creating);
    if (m_application)
    {
        m_application->releaseModules();
        m_application.reset();
    }
    ApplicationCreation creation = assembly.createApplication(objects, flags);
    m_application = std::move(creation.application);
    return creation.code;
}

bool ApplicationHolder::hasApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_application != nullptr;
}

bool ApplicationHolder::start(std::function<void()> onStarted)
{
    // The lock is recursive because the start callback reports the service's status, which may read back here.
    std::lock_guard lock(m_mutex);
    return m_application && m_application->start(std::move(onStarted));
}

void ApplicationHolder::stop(StopKind kind)
{
    std::lock_guard lock(m_mutex);
    if (m_application)
        m_application->stop(kind);
}

void ApplicationHolder::destroy()
{
    std::unique_ptr<IApplication> application;
    {
        std::lock_guard lock(m_mutex);
        if (!m_application)
            return;
        m_application->releaseModules();
        application = std::move(m_application);
    }
    application.reset();
}

ApplicationHolder& ApplicationHolder::instance()
{
    static ApplicationHolder holder;
    return holder;
}

void destroyApplication()
{
    ApplicationHolder::instance().destroy();
}

}  // namespace service
