#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "common/config/ConfigurationManager.h"

class IReporting;

namespace utils
{

// Base of periodic database tasks that must not run while a database migration is going on. The flag
// follows Database.Migration through the configuration's listener calls, so runs never read the settings.
class DbMigrationListener
{
public:
    class Listener : public ConfigurationManager::Listener
    {
    public:
        void onConfigurationChanged() override;
        bool migrationInProgress() const noexcept { return m_migrationInProgress.load(); }

    private:
        std::atomic<bool> m_migrationInProgress{false};
    };

    explicit DbMigrationListener(IReporting& reporting);
    virtual ~DbMigrationListener() = default;

    // Registered by the task's creator with ConfigurationManager::addListener.
    std::shared_ptr<Listener> getListener() const { return m_listener; }

    // True when this run is to be skipped; says so at Debug.
    bool skipDueToMigration(std::string_view taskName) const;

private:
    IReporting& m_reporting;
    std::shared_ptr<Listener> m_listener;
};

}  // namespace utils
