#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/identifiers/MachineKey.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "events/ingestion/IBundlePassParser.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils
namespace da
{
class IRulesVersionsData;
class IStoredRulesData;
}  // namespace da
namespace groups
{
class INode;
}

namespace events
{

class ClientStateManager;
class EventsArchivePaths;
class ICycleLedger;
class EventsUploadBundle;
class IAlarmReporter;
class IBatchWriter;
class IBatchWriterFactory;
class IEventsConsumer;
class IRuleEvaluationSource;
class IUploadClientsStatus;
class MachineBundlesPool;
class EventsStatistic;
struct ProcessingRun;
struct UploadSettings;

// The data retention the passes go by, in days.
struct StorageDays
{
    std::int32_t eventsAndProcesses = 0;
    std::int32_t alarmsAndModules = 0;
};

// One processing cycle of one computer: a batch of its queued bundles read twice by the bundle parser,
// first for module records (and to set aside bundles of another database or past the retention), then
// for every event through the filters to the consumers. Processed bundles are archived once the cycle's rows
// are stored and its end recorded; a failed cycle puts its bundles back at the head of the queue and its rows
// are removed. Bundles that cannot be read go to "CorruptedPackages", those whose rows the database refuses
// to "QuarantinedPackages". Runs on one Server Pool thread per computer at a time.
class BundlePasses
{
public:
    struct Dependencies
    {
        IReporting& reporting;
        utils::ConfigurationManager& configuration;
        // The rules' revision, and the families changed since the one a bundle was evaluated with.
        da::DataAreasSupplier<da::IRulesVersionsData, da::IStoredRulesData> rules;
        utils::IPeriodicScheduler& scheduler;
        utils::ITimeSource& time;
        MachineBundlesPool& received;
        MachineBundlesPool& firstPassDone;
        EventsArchivePaths& archive;
        ClientStateManager& clientStates;
        IBatchWriterFactory& writers;
        BundlePassParserFactory parsers;
        IAlarmReporter& alarmReporter;
        IUploadClientsStatus* clientsStatus = nullptr;
        // The server's rule evaluation; without it the agents' own rule results are always trusted.
        std::shared_ptr<IRuleEvaluationSource> ruleEvaluation;
        // A consumer of every second-pass event (the raw-event export) for the computer, or null.
        std::function<std::unique_ptr<IEventsConsumer>(const utils::MachineKey&)> rawEventsWriter;
        std::function<StorageDays()> storageDays;
        // The server's own database id; empty while unknown.
        std::function<std::string()> databaseId;
        // True once when a purge happened since the last cycle (of any computer).
        std::function<bool()> takePurgeChanged;
        bool cloud = false;
        bool edrDataMigrated = false;
        // The operating system of a computer, by its id, in the rules' numbering (0 Windows, 1 OSX, 2 Linux,
        // 3 any); empty or without machine data: 3.
        std::function<std::int32_t(std::int32_t)> computerPlatform;
        // Keeps a cycle's rows and its bundles' archiving in step across a crash; none: not kept.
        ICycleLedger* cycleLedger = nullptr;
        // The rule actions of a computer's cycle: the events it produces itself go to the writer, and it acts
        // for a rule only while the predicate accepts it. None: the server takes no rule actions.
        std::function<std::unique_ptr<IEventsConsumer>(const std::shared_ptr<groups::INode>&, IEventsConsumer& writer,
                                                       std::function<bool(std::int32_t)> actOn)>
            ruleActions;
        // A consumer that notes the cycle's incident reports and, when destroyed at the cycle's end, tells the
        // incident updates once; none: nothing is told.
        std::function<std::unique_ptr<IEventsConsumer>()> incidentReactor;
    };

    BundlePasses(Dependencies dependencies, const UploadSettings& settings);
    ~BundlePasses();

    void processBundleBatch(const std::shared_ptr<groups::INode>& node, const utils::MachineKey& computer,
                            ProcessingRun& run);

    // Moves the bundle to "CorruptedPackages" and logs it; its completion reports false.
    void handleCorruptedBundle(std::unique_ptr<EventsUploadBundle> bundle, const char* passName);

private:
    using ProcessedList = std::vector<std::unique_ptr<EventsUploadBundle>>;

    // The cycle's rows are stored: records its bundles, so that a crash before they are archived does not
    // store them again. The failure when the ledger could not record them (the cycle's rows are then
    // removed, or will be before the computer's next cycle); null when recorded.
    std::exception_ptr completeCycle(ICycleLedger& ledger, std::int32_t computerId,
                                     const std::vector<std::u16string>& bundles);
    // Removes what a failed cycle stored; false (logged) when the ledger could not.
    bool rollbackCycle(ICycleLedger& ledger, std::int32_t computerId);
    // The computer's last cycle could not tell whether its end was stored: those of its bundles the ledger
    // has recorded are stored, and are archived instead of being stored a second time; the others are read
    // again by this cycle. A database error leaves by exception, before anything is taken, and the
    // question waits for the next cycle.
    void settleUncertainEnd(ICycleLedger& ledger, const utils::MachineKey& computer, std::int32_t computerId,
                            ProcessingRun& run);
    // Moves the computer's bundles that wait for their second pass, without their parsers, behind processed.
    void takeWaitingBundles(const utils::MachineKey& computer, ProcessedList& processed);
    // Every bundle of a failed cycle, those waiting for their second pass included, back at the head of the
    // received queue in their order, without an answer.
    void requeueCycle(const utils::MachineKey& computer, ProcessedList& processed);
    // The database refused the cycle's rows: its bundles go to "QuarantinedPackages", each logged once, and
    // their uploads hear false. undone: whether the cycle's rows are removed already.
    void quarantine(ProcessedList& processed, const utils::MachineKey& computer, const std::string& error, bool undone);
    void forgetBundles(ICycleLedger& ledger, const std::vector<std::u16string>& bundles);
    void processFirstPass(IEventsConsumer& consumer, const utils::MachineKey& computer, ProcessedList& processed);
    void processSecondPass(const std::shared_ptr<groups::INode>& node, const utils::MachineKey& computer,
                           ProcessedList& processed, IBatchWriter& writer, EventsStatistic& eventCounts);
    // Whether the server evaluates this cycle's bundles itself, from the first bundle's versions.
    struct EvaluationDecision
    {
        bool evaluate = false;
        // Evaluated with outdated rules and re-evaluated: only the rules changed since rulesVersion.
        bool onlyChangedRules = false;
        std::int32_t rulesVersion = 0;
    };
    EvaluationDecision decideEvaluation(const IBundlePassParser& parser, const utils::MachineKey& computer);
    // The ids of every rule of the families changed since the revision.
    std::unordered_set<std::int32_t> changedRulesSince(std::int32_t rulesVersion);
    void archive(ProcessedList& processed, ProcessingRun& run);
    // Puts a bundle back at the head of the computer's received queue, as it was before its first pass.
    void requeueAtHead(const utils::MachineKey& computer, std::unique_ptr<EventsUploadBundle> bundle);

    Dependencies m_deps;
    const UploadSettings& m_settings;
    // By computer, the bundles of its last cycle when that cycle's end may have been stored unheard.
    std::mutex m_uncertainEndsMutex;
    std::unordered_map<std::int32_t, std::vector<std::u16string>> m_uncertainEnds;
};

}  // namespace events
