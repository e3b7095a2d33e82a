#include "common/config/DbMigrationListener.h"

#include "common/reporting/IReporting.h"

namespace utils
{

void DbMigrationListener::Listener::onConfigurationChanged()
{
    if (auto* configuration = configurationManager())
        m_migrationInProgress.exchange(configuration->getBoolAtPath("Database.Migration", false));
}

DbMigrationListener::DbMigrationListener(IReporting& reporting)
    : m_reporting(reporting), m_listener(std::make_shared<Listener>())
{
}

bool DbMigrationListener::skipDueToMigration(std::string_view taskName) const
{
    if (!m_listener->migrationInProgress())
        return false;
    m_reporting.debug("Task {} is skipped due to database migration process", taskName);
    return true;
}

}  // namespace utils
