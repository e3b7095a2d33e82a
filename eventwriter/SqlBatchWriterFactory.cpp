/*
 * Assembles the SQL writer for one computer node, either for uploads or for the matchers. Both
 * kinds pass through makeWriter, which gathers the incidents writer, the data areas and the shared
 * caches; only uploads also get age thresholds, flood prevention and the callback for new users.
 * Upload writers are then wrapped in an adapter for the batch interface, while matcher writers are
 * returned as they are. The writers borrow the factory's directory cache and stored events source,
 * so the factory must outlive them.
 */
#include "eventwriter/SqlBatchWriterFactory.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "common/config/ConfigurationManager.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/utils/ITimeSource.h"
#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IDataAccessFactory.h"
#include "events/ingestion/IStatefulComponentBase.h"
#include "events/stored/IStoredEventsSource.h"
#include "eventwriter/FileDirCache.h"
#include "eventwriter/SqlIncidentsWriter.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

namespace eventwriter
{

namespace
{

constexpr const char* kUserInfoTask = "TALISOExtendedUserInfoTask";

// The start of the UTC day `days` before now.
std::int64_t startOfDayBefore(utils::TimePoint now, int days)
{
    // One day in 100 ns ticks; the arithmetic below relies on TimePoint counting in the same unit.
    constexpr std::int64_t kTicksPerDay = 24LL * 3600 * 10'000'000;
    const std::int64_t ticks = now.time_since_epoch().count() - static_cast<std::int64_t>(days) * kTicksPerDay;
    // The second modulo keeps the remainder from being negative for times before the epoch: tick
    // -1 has remainder kTicksPerDay - 1 and rounds down to -kTicksPerDay, not up to 0.
    return ticks - ((ticks % kTicksPerDay) + kTicksPerDay) % kTicksPerDay;
}

// Adapts the sync writer to the batch interface by forwarding each call, and owns it.
class SqlBatchWriter : public events::IBatchWriter
{
public:
    explicit SqlBatchWriter(std::unique_ptr<eventwriter::SqlSyncWriter> writer) : m_writer(std::move(writer)) {}

    bool consume(events::BaseEvent& event) override { return m_writer->consume(event); }
    void flush() override { m_writer->flush(); }
    bool checkState() override { return m_writer->checkState(); }
    void setPass(Pass pass) override
    {
        // Any pass other than Modules selects the event pass.
        m_writer->setMode(pass == Pass::Modules ? eventwriter::SqlSyncWriter::ModulePass
                                                : eventwriter::SqlSyncWriter::EventPass);
    }
    events::IStatefulComponentBase* stateful() override
    {
        // Gives null when the concrete writer is not a stateful component; the pointer stays owned
        // by m_writer.
        return dynamic_cast<events::IStatefulComponentBase*>(m_writer.get());
    }

private:
    std::unique_ptr<eventwriter::SqlSyncWriter> m_writer;
};

}  // namespace

// Members are initialised in the order the class declares them, and the later ones read m_c, so
// m_c must be declared first. The stored events source is moved out of m_c here, so later code has
// to use m_storedEvents.
SqlBatchWriterFactory::SqlBatchWriterFactory(Collaborators collaborators)
    : m_c(std::move(collaborators)),
      m_fileDirCache(
          std::make_unique<eventwriter::FileDirCache>(m_c.reporting, m_c.configuration, m_c.scheduler, m_c.time,
                                                      da::supplyDataArea<da::IFileDirCacheData>(m_c.dataAccess))),
      m_storedEvents(std::move(m_c.storedEvents))
{
}

// Defaulted here, where the included header makes FileDirCache a complete type, as deleting it
// through a unique_ptr requires.
SqlBatchWriterFactory::~SqlBatchWriterFactory() = default;

std::unique_ptr<events::IBatchWriter> SqlBatchWriterFactory::createWriter(const std::shared_ptr<groups::INode>& node,
                                                                          events::IAlarmReporter& alarmReporter)
{
    return std::make_unique<SqlBatchWriter>(makeWriter(node, alarmReporter, true));
}

std::unique_ptr<events::IEventsConsumer>
SqlBatchWriterFactory::createMatcherWriter(const std::shared_ptr<groups::INode>& node,
                                           events::IAlarmReporter& alarmReporter)
{
    return makeWriter(node, alarmReporter, false);
}

std::unique_ptr<eventwriter::SqlSyncWriter>
SqlBatchWriterFactory::makeWriter(const std::shared_ptr<groups::INode>& node, events::IAlarmReporter& alarmReporter,
                                  bool forUploads)
{
    // Only uploads are filtered by age: a batch of the matchers holds no event or alarm whose time would
    // let it through, so with the filter its incident reports and attachments would be dropped.
    std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds;
    // With the setting off or no storageDays callback, thresholds stays empty and the writer gets
    // no age limits.
    if (forUploads && m_c.configuration.getBoolAtPath("Server.FilterOldEvents", true) && m_c.storageDays)
    {
        const auto [eventsDays, alarmsDays] = m_c.storageDays();
        // Read once, so that both thresholds count back from the same day even around midnight.
        // With 30 days and now at 15:00 on day 100, the threshold is 00:00 on day 70.
        const utils::TimePoint now = m_c.time.now();
        thresholds = eventwriter::SqlSyncWriter::TimestampThresholds{startOfDayBefore(now, eventsDays),
                                                                     startOfDayBefore(now, alarmsDays)};
    }
    // Incidents of rule actions are kept here until the data has moved to the cloud.
    std::shared_ptr<eventwriter::IIncidentsWriter> incidents = eventwriter::createIncidentsWriter(
        {.reporting = m_c.reporting,
         .data =
             eventwriter::IncidentsWriterData{
                 da::supplyDataAreas<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData,
                                     da::IProcessesData, da::IIncidentsData, da::IStoredRulesData,
                                     da::IIncidentContextData, da::IModuleInformationData, da::IAlarmDetailsData,
                                     da::IComputersData>(m_c.dataAccess),
                 da::supplyConnection(m_c.dataAccess)},
         .time = m_c.time,
         .events = m_storedEvents.get(),
         .groups = &m_c.groups,
         .node = node,
         .statements = &m_c.statements,
         .cloudReports = m_c.cloudIncidentReports},
        m_c.configuration.getBoolAtPath("Server.EdrDataMigrated", false),
        std::max(0, m_c.configuration.getIntAtPath("Server.AlarmsCountLimitPerIncidentByRule", 1000)));
    // Each upload judges its alarms afresh: what lasts between uploads are the muting dates in the database
    // and the handler's cached decisions. The matchers' own alarms are not an upload's.
    std::shared_ptr<rules::AlarmsFloodPrevention> floodPrevention;
    // Stays empty for matcher writers, as does floodPrevention above.
    std::function<void()> onUsersAdded;
    if (forUploads)
    {
        if (m_c.floodPrevention)
        {
            // The names bind by position, so their order must follow the list of template
            // arguments. The trailing call fetches the areas at once, whereas the incidents writer
            // above receives its supplier uncalled.
            const auto [floods, autoExclusions, alarms, exclusions, exclusionTargets, ruleLinks, targets] =
                da::supplyDataAreas<da::IAlarmFloodData, da::IAutoExclusionsData, da::IAlarmExclusionPropertiesData,
                                    da::IRulesEditingData, da::IObjectTargetsData, da::INotificationsData,
                                    da::IHashBlockingData>(m_c.dataAccess)();
            floodPrevention = rules::createUploadFloodPrevention(
                *m_c.floodPrevention,
                {floods, autoExclusions, alarms, exclusions, exclusionTargets, ruleLinks, targets}, node);
        }
        // Local references let the callback capture the scheduler and the clock themselves instead
        // of this; both must outlive the writer that holds the callback.
        utils::IPeriodicScheduler& scheduler = m_c.scheduler;
        utils::ITimeSource& time = m_c.time;
        onUsersAdded = [&scheduler, &time] {
            // Does nothing when no such task is registered; otherwise the task becomes due now
            // instead of at its next regular time.
            if (scheduler.findTask(kUserInfoTask))
                scheduler.rescheduleTask(kUserInfoTask, time.now());
        };
    }
    // The alarm reporter, the groups manager and the directory cache go in as plain pointers, so
    // they must stay alive as long as the writer.
    return eventwriter::createSqlSyncWriter(
        {.reporting = m_c.reporting,
         .connectionManager = m_c.connections,
         .configuration = m_c.configuration,
         .statements = m_c.statements,
         .time = m_c.time,
         .data = std::make_from_tuple<eventwriter::WriterDataAreas>(
             da::supplyDataAreas<da::IDatabaseServerData, da::IContentTranslationsData, da::IActionHistoryData>(
                 m_c.dataAccess)()),
         .groupsManager = &m_c.groups,
         .node = node,
         .moduleInfoCache = m_c.moduleInfoCache,
         .alarmReporter = &alarmReporter,
         .notificationHandler = m_c.notifications,
         .fileDirCache = m_fileDirCache.get(),
         .floodPrevention = std::move(floodPrevention),
         .incidentsWriter = std::move(incidents),
         .delayedWriters = m_c.delayedWriters,
         .onUsersAdded = std::move(onUsersAdded)},
        thresholds);
}

}  // namespace eventwriter
