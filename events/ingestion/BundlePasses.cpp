#include "events/ingestion/BundlePasses.h"

#include <chrono>
#include <exception>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/groups/INode.h"
#include "events/ingestion/ClientStateManager.h"
#include "events/ingestion/DetectModeEventFilter.h"
#include "events/ingestion/EventsArchivePaths.h"
#include "events/ingestion/EventsUploadBundle.h"
#include "events/ingestion/IBatchWriter.h"
#include "events/ingestion/ICycleLedger.h"
#include "events/ingestion/ICycleRuleEvaluation.h"
#include "events/ingestion/IRuleEvaluationSource.h"
#include "events/ingestion/IStatefulComponentBase.h"
#include "events/ingestion/IUploadClientsStatus.h"
#include "events/ingestion/IngestionTrace.h"
#include "events/ingestion/MachineBundlesPool.h"
#include "events/ingestion/MetadataEventFilter.h"
#include "events/ingestion/ProcessingRun.h"
#include "events/ingestion/RemediationEventsFilter.h"
#include "events/ingestion/ReportIncidentActionFilter.h"
#include "events/ingestion/StoreRefusedError.h"
#include "events/ingestion/UploadSettings.h"
#include "events/model/FilteringForwarder.h"
#include "events/model/SimpleForwarder.h"
#include "events/pipeline/AlarmsCollector.h"
#include "events/pipeline/ExtendedIncidentPassCollector.h"
#include "events/pipeline/LatestEventTimestampTracker.h"
#include "events/pipeline/RuleEngineResultsFilter.h"
#include "events/reporters/CollectingAlarmReporter.h"
#include "events/reporters/LogLineText.h"
#include "events/statistics/EventsStatistic.h"

namespace events
{

namespace
{

constexpr const char* kFirstPass = "first pass";
constexpr const char* kSecondPass = "second pass";
constexpr const char* kExtendedIncidentTask = "ExtendedIncidentRulesMatcherTask";
// The rules of every platform, for a computer whose operating system is not known.
constexpr std::int32_t kAnyPlatform = 3;

std::string passKeyText(const utils::MachineKey& computer)
{
    return reporters::escapeLineBreaks(computer.toUtf8String());
}

std::string passNameText(const utils::MachineKey& computer)
{
    return reporters::escapeLineBreaks(utils::MachineKey(computer.name, {}).toUtf8String());
}

std::string passTimeText(utils::TimePoint time)
{
    return std::to_string(time.time_since_epoch().count());
}

// A consumer that lives on the caller's stack, for the forwarders that hold shared pointers.
IEventsConsumerPtr borrowed(IEventsConsumer& consumer)
{
    return IEventsConsumerPtr(IEventsConsumerPtr(), &consumer);
}

// The raw-event export is best effort: its failures are logged once per cycle and never reach the pass.
class BestEffortConsumer : public IEventsConsumer
{
public:
    BestEffortConsumer(IReporting& reporting, std::unique_ptr<IEventsConsumer> target)
        : m_reporting(reporting), m_target(std::move(target))
    {
    }
    bool consume(BaseEvent& event) override
    {
        return guarded([&] { return m_target->consume(event); });
    }
    void flush() override
    {
        guarded([&] {
            m_target->flush();
            return true;
        });
    }

private:
    template <typename Action>
    bool guarded(Action&& action)
    {
        if (m_failed)
            return false;
        try
        {
            return action();
        }
        catch (const std::exception&)
        {
            m_failed = true;
            utils::logCaughtException(m_reporting, "Raw events export failed; the rest of this run is not exported");
        }
        return false;
    }

    IReporting& m_reporting;
    std::unique_ptr<IEventsConsumer> m_target;
    bool m_failed = false;
};

// The chains hold at most this many consumers.
constexpr std::size_t kMaxChainConsumers = 16;

bool isTransientError(const dbc::SQLException& e)
{
    return e.isRecoverable();
}

}  // namespace

BundlePasses::BundlePasses(Dependencies dependencies, const UploadSettings& settings)
    : m_deps(std::move(dependencies)), m_settings(settings)
{
}

BundlePasses::~BundlePasses() = default;

void BundlePasses::processBundleBatch(const std::shared_ptr<groups::INode>& node, const utils::MachineKey& computer,
                                      ProcessingRun& run)
{
    const std::int32_t computerId = node ? node->getId() : 0;
    ICycleLedger* ledger = computerId != 0 ? m_deps.cycleLedger : nullptr;
    if (ledger)
    {
        // Nothing is taken or written yet: a failure here leaves every bundle waiting for the next cycle.
        ledger->beginCycle(computerId);
        settleUncertainEnd(*ledger, computer, computerId, run);
    }
    const bool purgeChanged = m_deps.takePurgeChanged && m_deps.takePurgeChanged();
    CollectingAlarmReporter alarms(m_deps.alarmReporter);
    std::unique_ptr<IBatchWriter> writer = m_deps.writers.createWriter(node, alarms);
    writer->setPass(IBatchWriter::Pass::Modules);
    IStatefulComponentBase* stateful = writer->stateful();
    if (stateful)
    {
        if (purgeChanged)
            m_deps.clientStates.discardState(computerId, *stateful);
        else
            m_deps.clientStates.takeState(computerId, *stateful);
    }

    ProcessedList processed;
    try
    {
        auto countedMetadata =
            std::make_shared<FilteringForwarder>(std::make_shared<MetadataEventFilter>(), borrowed(run.eventCounts));
        SimpleForwarder firstPassConsumer({borrowed(*writer), countedMetadata});
        processFirstPass(firstPassConsumer, computer, processed);

        writer->setPass(IBatchWriter::Pass::All);
        processSecondPass(node, computer, processed, *writer, run.eventCounts);
    }
    catch (const StoreRefusedError& e)
    {
        // The database will not take these rows however often they are sent: what the cycle stored goes,
        // and its bundles are kept aside for an operator instead of blocking the computer's queue. The
        // writer's state may name rows that are gone: it is not kept.
        const bool undone = !ledger || rollbackCycle(*ledger, computerId);
        quarantine(processed, computer, e.what(), undone);
        return;
    }
    catch (...)
    {
        // Nothing of the cycle counts as stored: its bundles wait at the head of the queue with no answer
        // given, and what it wrote goes, so that the next cycle stores them once.
        if (ledger)
            rollbackCycle(*ledger, computerId);
        requeueCycle(computer, processed);
        throw;
    }
    if (ledger)
    {
        std::vector<std::u16string> names;
        names.reserve(processed.size());
        for (const auto& bundle : processed)
            names.push_back(bundle->name());
        if (std::exception_ptr failure = completeCycle(*ledger, computerId, names))
        {
            requeueCycle(computer, processed);
            std::rethrow_exception(failure);
        }
        // Archived only once their rows are known to be stored: a crash from here on archives them at start.
        archive(processed, run);
        if (stateful && !purgeChanged)
            m_deps.clientStates.storeState(computerId, *stateful);
        forgetBundles(*ledger, names);
        return;
    }
    archive(processed, run);
    if (stateful && !purgeChanged)
        m_deps.clientStates.storeState(computerId, *stateful);
}

std::exception_ptr BundlePasses::completeCycle(ICycleLedger& ledger, std::int32_t computerId,
                                               const std::vector<std::u16string>& bundles)
{
    std::exception_ptr failure;
    try
    {
        ledger.completeCycle(computerId, bundles);
        return nullptr;
    }
    catch (const std::exception& e)
    {
        failure = std::current_exception();
        m_deps.reporting.errorWithException(e, "Cannot record the end of the processing cycle of computer {}",
                                            computerId);
    }
    // The end may have been stored although its answer was lost: then no cycle is open any more, and the
    // rows and the bundles' records stand.
    try
    {
        if (!ledger.rollbackCycle(computerId))
            return nullptr;
    }
    catch (const std::exception& e)
    {
        m_deps.reporting.errorWithException(e,
                                            "Cannot remove what the failed processing cycle of computer {} "
                                            "stored; it is removed before the computer's next cycle",
                                            computerId);
        // Whether the end landed is not known: if it did, no cycle is open any more and the next one would
        // remove nothing and store these bundles again. Their records tell it then.
        std::lock_guard lock(m_uncertainEndsMutex);
        m_uncertainEnds[computerId] = bundles;
    }
    return failure;
}

void BundlePasses::settleUncertainEnd(ICycleLedger& ledger, const utils::MachineKey& computer, std::int32_t computerId,
                                      ProcessingRun& run)
{
    std::unordered_set<std::u16string> uncertain;
    {
        std::lock_guard lock(m_uncertainEndsMutex);
        const auto found = m_uncertainEnds.find(computerId);
        if (found == m_uncertainEnds.end())
            return;
        uncertain.insert(found->second.begin(), found->second.end());
    }
    // Read after beginCycle: an end that did not land left its cycle open, and beginCycle has removed that
    // cycle's rows; the bundles' records are written in the same transaction as the end.
    const std::unordered_set<std::u16string> recorded = ledger.storedBundles();
    {
        std::lock_guard lock(m_uncertainEndsMutex);
        m_uncertainEnds.erase(computerId);
    }
    ProcessedList stored;
    {
        MachineBundlesPool::LockedMachine machine = m_deps.received.lockMachine(computer);
        if (machine)
        {
            auto& bundles = machine->bundles;
            for (auto it = bundles.begin(); it != bundles.end();)
            {
                const std::u16string name = it->bundle ? it->bundle->name() : std::u16string();
                if (name.empty() || !uncertain.contains(name) || !recorded.contains(name))
                {
                    ++it;
                    continue;
                }
                machine->totalSize -= it->bundle->size();
                stored.push_back(std::move(it->bundle));
                it = bundles.erase(it);
            }
        }
    }
    if (stored.empty())
        return;
    m_deps.reporting.info("The end of the last processing cycle of computer {} was stored although the server did "
                          "not hear so: its {} bundles are archived without being stored again",
                          computerId, stored.size());
    std::vector<std::u16string> names;
    names.reserve(stored.size());
    for (const auto& bundle : stored)
        names.push_back(bundle->name());
    archive(stored, run);
    forgetBundles(ledger, names);
}

bool BundlePasses::rollbackCycle(ICycleLedger& ledger, std::int32_t computerId)
{
    try
    {
        ledger.rollbackCycle(computerId);
        return true;
    }
    catch (const std::exception& e)
    {
        m_deps.reporting.errorWithException(e,
                                            "Cannot remove what the failed processing cycle of computer {} "
                                            "stored; it is removed before the computer's next cycle",
                                            computerId);
    }
    return false;
}

void BundlePasses::takeWaitingBundles(const utils::MachineKey& computer, ProcessedList& processed)
{
    for (;;)
    {
        MachineBundlesPool::ScheduledBundle entry = m_deps.firstPassDone.popFrontBundle(computer);
        if (!entry.bundle)
            break;
        entry.parser.reset();
        processed.push_back(std::move(entry.bundle));
    }
}

void BundlePasses::requeueCycle(const utils::MachineKey& computer, ProcessedList& processed)
{
    // The bundles that wait for their second pass go back too: their first pass is read again with the rest.
    takeWaitingBundles(computer, processed);
    // At the head, in the order they were taken.
    for (auto it = processed.rbegin(); it != processed.rend(); ++it)
        if (*it)
            requeueAtHead(computer, std::move(*it));
    processed.clear();
}

void BundlePasses::quarantine(ProcessedList& processed, const utils::MachineKey& computer, const std::string& error,
                              bool undone)
{
    // A refusal at the end of the first pass leaves the cycle's bundles waiting for their second pass.
    takeWaitingBundles(computer, processed);
    for (std::unique_ptr<EventsUploadBundle>& bundle : processed)
    {
        if (!bundle)
            continue;
        std::string location;
        try
        {
            location = m_deps.archive.quarantineBundle(*bundle);
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_deps.reporting,
                                      "An error occurred while moving a bundle to quarantine storage");
        }
        m_deps.reporting.error(
            "The database refused the events of \"{}\" sent by {}: {}. The bundle is kept in \"{}\" to be "
            "processed again once the cause is mended{}",
            reporters::escapeLineBreaks(location), passNameText(computer), exceptionTextForLog(error),
            EventsArchivePaths::kQuarantinedTag,
            undone ? "" : "; what it stored is removed before the computer's next cycle");
        // Its upload, if it waits, hears that the bundle was not stored.
        if (!bundle->isResultSet())
            bundle->setResult(false);
        bundle.reset();
    }
    processed.clear();
}

void BundlePasses::forgetBundles(ICycleLedger& ledger, const std::vector<std::u16string>& bundles)
{
    if (bundles.empty())
        return;
    try
    {
        ledger.forgetBundles(bundles);
    }
    catch (const std::exception&)
    {
        // Harmless: a restart finds the records of bundles that are archived already and drops them.
        utils::logCaughtException(m_deps.reporting, "Cannot drop the records of archived bundles");
    }
}

void BundlePasses::processFirstPass(IEventsConsumer& consumer, const utils::MachineKey& computer,
                                    ProcessedList& processed)
{
    IngestionTrace::Scope trace(IngestionTrace::Step::FirstPass);
    const utils::TimePoint now = m_deps.time.now();
    utils::TimePoint minimumTime{};
    if (m_settings.dropOlderThanRetention)
    {
        const StorageDays days = m_deps.storageDays ? m_deps.storageDays() : StorageDays{};
        minimumTime = now - std::chrono::duration_cast<utils::Ticks>(
                                std::chrono::hours(24) * (static_cast<std::int64_t>(days.alarmsAndModules) + 1));
    }
    const std::string ownDatabaseId = m_deps.databaseId ? m_deps.databaseId() : std::string();

    int count = 0;
    for (;;)
    {
        MachineBundlesPool::ScheduledBundle entry = m_deps.received.popFrontBundle(computer);
        if (!entry.bundle)
            break;
        std::unique_ptr<EventsUploadBundle> bundle = std::move(entry.bundle);
        try
        {
            LatestEventTimestampTracker tracker;
            SimpleForwarder forwarder({borrowed(consumer), borrowed(tracker)});
            std::unique_ptr<IBundlePassParser> parser = m_deps.parsers(forwarder, m_settings.maxProcessDepth);

            bundle->ensureLoaded();
            if (!parser->prepareBundle(bundle->body()))
            {
                handleCorruptedBundle(std::move(bundle), kFirstPass);
                continue;
            }
            // While the server's own id is unknown nothing is foreign: dropping would lose every bundle.
            if (m_settings.dropForeignDatabase && !ownDatabaseId.empty())
            {
                const std::optional<std::string> bundleDatabase = parser->databaseId();
                if (bundleDatabase && !bundleDatabase->empty() && *bundleDatabase != ownDatabaseId)
                {
                    m_deps.reporting.info("EventsUploadHandler: dropped events for different database ID");
                    parser.reset();
                    handleCorruptedBundle(std::move(bundle), kFirstPass);
                    continue;
                }
            }
            if (!parser->processRecords(IBundlePassParser::kModulePass))
            {
                parser->releaseBundle();
                parser.reset();
                handleCorruptedBundle(std::move(bundle), kFirstPass);
                continue;
            }
            parser->resetProcessState();

            const utils::TimePoint latest{utils::Ticks{tracker.latestTimestamp()}};
            const std::string uuidText = boost::uuids::to_string(parser->bundleUuid().value_or(boost::uuids::uuid{}));
            if (latest < minimumTime)
            {
                m_deps.reporting.debug("Stopping processing of events ({}) coming from {}. They are older than "
                                       "configured storage period - latest event is from {}, whereas minimum accepted "
                                       "timestamp is {}",
                                       uuidText, passKeyText(computer), passTimeText(latest),
                                       passTimeText(minimumTime));
                parser.reset();
                processed.push_back(std::move(bundle));
            }
            else
            {
                m_deps.reporting.debug("Processing of events ({}) coming from {}. They are NOT older than "
                                       "configured storage period - latest event is from {}, whereas minimum accepted "
                                       "timestamp is {}",
                                       uuidText, passKeyText(computer), passTimeText(latest),
                                       passTimeText(minimumTime));
                m_deps.firstPassDone.addBundle(computer, {std::move(bundle), std::move(parser)}, boost::uuids::uuid{});
            }
        }
        catch (const dbc::SQLException& e)
        {
            // A database that is briefly away says nothing about the bundle: it waits at the head for the
            // task that runs again when the database is back.
            if (bundle && isTransientError(e))
                requeueAtHead(computer, std::move(bundle));
            else if (bundle)
                handleCorruptedBundle(std::move(bundle), kFirstPass);
            throw;
        }
        catch (...)
        {
            if (bundle)
                handleCorruptedBundle(std::move(bundle), kFirstPass);
            throw;
        }
        ++count;
        if (count == m_settings.maxBundlesPerCycle)
            break;
    }
    consumer.flush();
}

BundlePasses::EvaluationDecision BundlePasses::decideEvaluation(const IBundlePassParser& parser,
                                                                const utils::MachineKey& computer)
{
    EvaluationDecision decision;
    if (m_deps.edrDataMigrated)
        return decision;
    const std::optional<EvaluatedWithVersions> versions = parser.evaluatedWith();
    bool outdated = false;
    if (!versions)
    {
        m_deps.reporting.debug("Events coming from {} were not evaluated", passKeyText(computer));
    }
    else
    {
        const std::string data = fmt::format("({}, {}, {}, {})", versions->rulesVersion, versions->exclusionsVersion,
                                             versions->safeFlagsVersion, versions->modulesTagsVersion);
        const std::shared_ptr<da::IRulesVersionsData> access = std::get<0>(m_deps.rules());
        if (versions->rulesVersion == 0 || versions->rulesVersion == access->getCurrentRulesRevision())
        {
            m_deps.reporting.debug("Events coming from {} were evaluated with latest data {}", passKeyText(computer),
                                   data);
        }
        else
        {
            outdated = true;
            m_deps.reporting.debug("Events coming from {} were evaluated with OUTDATED data {}", passKeyText(computer),
                                   data);
        }
    }
    decision.evaluate = !versions || (outdated && m_settings.reevaluateOutdated) || m_settings.forceReevaluation;
    decision.onlyChangedRules = decision.evaluate && versions && !m_settings.forceReevaluation;
    if (versions)
        decision.rulesVersion = static_cast<std::int32_t>(versions->rulesVersion);
    return decision;
}

std::unordered_set<std::int32_t> BundlePasses::changedRulesSince(std::int32_t rulesVersion)
{
    const auto [versions, content] = m_deps.rules();
    const da::ChangedRuleEngineData<da::ChangedRule> changed = versions->getRulesListChangedSinceVersion(rulesVersion);
    std::vector<int> families;
    families.reserve(changed.changed.size());
    for (const da::ChangedRule& rule : changed.changed)
        families.push_back(rule.familyId);
    const std::unordered_set<int> ids = content->getAllRulesIdsFromFamilyIds(families);
    return {ids.begin(), ids.end()};
}

void BundlePasses::processSecondPass(const std::shared_ptr<groups::INode>& node, const utils::MachineKey& computer,
                                     ProcessedList& processed, IBatchWriter& writer, EventsStatistic& eventCounts)
{
    IngestionTrace::Scope trace(IngestionTrace::Step::SecondPass);
    std::unordered_set<std::int32_t> changedRules;
    RemediationEventsFilter remediationFilter(writer);
    AlarmsCollector alarmsCollector;
    ExtendedIncidentPassCollector extendedIncidents;
    std::unique_ptr<IEventsConsumer> rawEvents;
    if (m_deps.rawEventsWriter)
    {
        try
        {
            if (std::unique_ptr<IEventsConsumer> writer = m_deps.rawEventsWriter(computer))
                rawEvents = std::make_unique<BestEffortConsumer>(m_deps.reporting, std::move(writer));
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_deps.reporting, "Raw events export failed; this run is not exported");
        }
    }

    // For which rules the server itself acts in this cycle; decided with the cycle's first bundle. Results
    // the agent evaluated with its own rules are stored, but the agent has acted on them already.
    enum class ActOn
    {
        EveryRule,
        NoRule,
        ChangedRules
    };
    ActOn actOn = ActOn::EveryRule;
    std::unique_ptr<IEventsConsumer> ruleActions;
    if (m_deps.ruleActions && node)
        ruleActions = m_deps.ruleActions(node, writer, [&actOn, &changedRules](std::int32_t ruleId) {
            return actOn == ActOn::EveryRule || (actOn == ActOn::ChangedRules && changedRules.count(ruleId) != 0);
        });

    // Destroyed with the cycle, after its last event: it then tells the incident updates once.
    std::unique_ptr<IEventsConsumer> incidentReactor = m_deps.incidentReactor ? m_deps.incidentReactor() : nullptr;

    // The order of the list is the order of the chain.
    std::vector<IEventsConsumerPtr> results = {borrowed(remediationFilter), borrowed(eventCounts)};
    if (ruleActions)
        results.push_back(borrowed(*ruleActions));
    results.push_back(borrowed(alarmsCollector));
    if (incidentReactor)
        results.push_back(borrowed(*incidentReactor));
    results.push_back(borrowed(extendedIncidents));
    SimpleForwarder resultsForwarder(results);
    std::optional<SimpleForwarder> eventsForwarder;
    // Taken at most once per cycle and given back to its pool when the cycle ends, whichever way.
    std::unique_ptr<ICycleRuleEvaluation> evaluation;
    std::exception_ptr acquireFailure;

    for (;;)
    {
        IBundlePassParser* parser = nullptr;
        EventsUploadBundle* bundle = nullptr;
        {
            MachineBundlesPool::LockedMachine machine = m_deps.firstPassDone.lockMachine(computer);
            if (!machine || machine->bundles.empty())
                break;
            bundle = machine->bundles.front().bundle.get();
            parser = static_cast<IBundlePassParser*>(machine->bundles.front().parser.get());
        }
        bool parsed = false;
        try
        {
            if (!eventsForwarder)
            {
                const EvaluationDecision decision = parser ? decideEvaluation(*parser, computer) : EvaluationDecision{};
                const bool evaluate = decision.evaluate;
                actOn = !evaluate ? ActOn::NoRule : decision.onlyChangedRules ? ActOn::ChangedRules : ActOn::EveryRule;
                std::vector<IEventsConsumerPtr> consumers = results;
                if (evaluate)
                {
                    // The server's evaluator sits between the writer and the counts; its rule results take
                    // the road the agent's own results take otherwise. Without an evaluator in this server
                    // the events are only stored and counted.
                    consumers = {borrowed(writer), borrowed(eventCounts)};
                    if (m_deps.ruleEvaluation)
                    {
                        if (!evaluation)
                        {
                            // No evaluator is no fault of the bundle: the cycle ends and the bundle waits
                            // first in the queue for the next one.
                            try
                            {
                                evaluation = m_deps.ruleEvaluation->acquire();
                            }
                            catch (...)
                            {
                                acquireFailure = std::current_exception();
                            }
                            if (acquireFailure)
                                break;
                        }
                        const std::int32_t platform =
                            m_deps.computerPlatform && node ? m_deps.computerPlatform(node->getId()) : kAnyPlatform;
                        evaluation->begin(node, platform, resultsForwarder);
                        // Events evaluated by the agent with older rules need only the rules that changed.
                        if (decision.onlyChangedRules)
                        {
                            changedRules = changedRulesSince(decision.rulesVersion);
                            evaluation->evaluateOnly(changedRules);
                        }
                        consumers = {borrowed(writer), borrowed(*evaluation), borrowed(eventCounts)};
                    }
                }
                if (parser && m_deps.clientsStatus && node)
                    if (const std::optional<EvaluatedWithVersions> versions = parser->evaluatedWith())
                        m_deps.clientsStatus->setEvaluatedWith(node->getId(), *versions);
                if (rawEvents && consumers.size() < kMaxChainConsumers)
                    consumers.push_back(borrowed(*rawEvents));
                eventsForwarder.emplace(std::move(consumers));
            }

            auto resultsStage = std::make_shared<FilteringForwarder>(
                std::make_shared<RuleEngineResultsFilter>(m_deps.edrDataMigrated ? false : m_settings.forceReevaluation,
                                                          m_deps.edrDataMigrated ? std::unordered_set<std::int32_t>{}
                                                                                 : changedRules),
                borrowed(*eventsForwarder));
            auto detectStage = std::make_shared<FilteringForwarder>(
                std::make_shared<DetectModeEventFilter>(
                    m_deps.configuration.getBoolAtPath("Server.DetectOnlyMode", false)),
                resultsStage);
            FilteringForwarder head(std::make_shared<ReportIncidentActionFilter>(m_deps.cloud), detectStage);

            if (parser)
            {
                bundle->ensureLoaded();
                parser->prepareBundle(bundle->body());
                parser->setConsumer(head);
                parsed = parser->processRecords(IBundlePassParser::kEventPass);
                parser->releaseBundle();
            }
        }
        catch (const dbc::SQLException& e)
        {
            // The bundle stays first in the queue and is read again when the task runs again.
            if (isTransientError(e))
                throw;
            MachineBundlesPool::ScheduledBundle entry = m_deps.firstPassDone.popFrontBundle(computer);
            entry.parser.reset();
            if (entry.bundle)
                handleCorruptedBundle(std::move(entry.bundle), kSecondPass);
            throw;
        }
        catch (...)
        {
            MachineBundlesPool::ScheduledBundle entry = m_deps.firstPassDone.popFrontBundle(computer);
            entry.parser.reset();
            if (entry.bundle)
                handleCorruptedBundle(std::move(entry.bundle), kSecondPass);
            throw;
        }
        MachineBundlesPool::ScheduledBundle entry = m_deps.firstPassDone.popFrontBundle(computer);
        entry.parser.reset();
        if (!entry.bundle)
            continue;
        if (parsed)
            processed.push_back(std::move(entry.bundle));
        else
            handleCorruptedBundle(std::move(entry.bundle), kSecondPass);
    }

    if (acquireFailure)
        std::rethrow_exception(acquireFailure);
    // The alarms of the cycle may complete a sequence or pass a threshold: the server evaluates them once
    // more with the rules that build incidents out of alarms.
    // Taken out first: the evaluation's results pass the collector again.
    std::vector<EventPtr> alarms = std::move(alarmsCollector.alarms());
    alarmsCollector.alarms().clear();
    if (evaluation && !alarms.empty())
        evaluation->evaluateAlarms(alarms);
    if (eventsForwarder)
        eventsForwarder->flush();
    if (evaluation)
    {
        evaluation->end();
        resultsForwarder.flush();
    }
    if (extendedIncidents.sawRuleMatchStep())
        m_deps.scheduler.advanceTask(kExtendedIncidentTask,
                                     m_deps.time.now() +
                                         std::chrono::duration_cast<utils::Ticks>(m_settings.vqrSpeedUpDuration));
}

void BundlePasses::archive(ProcessedList& processed, ProcessingRun& run)
{
    for (std::unique_ptr<EventsUploadBundle>& bundle : processed)
    {
        try
        {
            if (!bundle->isResultSet())
                bundle->setResult(true);
            m_deps.archive.archiveBundle(*bundle);
            run.delaySum += m_deps.time.now() - bundle->receivedAt();
            run.bytes += bundle->size();
            if (bundle->isRestored())
                run.restoredBytes += bundle->size();
            ++run.bundleCount;
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_deps.reporting, "Failed to archive bundle");
        }
        catch (...)
        {
            m_deps.reporting.error("Unexpected exception when reportProcessingCompleted");
        }
    }
    processed.clear();
}

void BundlePasses::handleCorruptedBundle(std::unique_ptr<EventsUploadBundle> bundle, const char* passName)
{
    std::string location;
    try
    {
        location = m_deps.archive.handleCorruptedBundle(*bundle);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_deps.reporting, "An error occurred while moving a bundle to corrupted storage");
    }
    m_deps.reporting.error("An error occurred while parsing events data in \"{}\" from \"{}\" sent by {}", passName,
                           reporters::escapeLineBreaks(location), passNameText(bundle->machine()));
    bundle.reset();
}

void BundlePasses::requeueAtHead(const utils::MachineKey& computer, std::unique_ptr<EventsUploadBundle> bundle)
{
    MachineBundlesPool::LockedMachine machine = m_deps.received.lockOrCreateMachine(computer);
    const std::uint64_t size = bundle->size();
    machine->bundles.insert(machine->bundles.begin(), MachineBundlesPool::ScheduledBundle{std::move(bundle), nullptr});
    machine->totalSize += size;
}

}  // namespace events
