#pragma once

#include "common/identifiers/MachineKey.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/DataAreaSupplier.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"
#include "rules/actions/RemediationAnswer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class IReporting;
namespace da
{
class IActionHistoryData;
class IAlarmFloodData;
class IObjectTargetsData;
}  // namespace da
namespace groups
{
class INode;
}
namespace events
{
struct ProcessInfo;
struct TriggeredRuleInfo;
}  // namespace events

namespace rules
{

class ICloudRemediation;
class IRemediationDispatcher;
class IRuleActionsStore;
class ModuleReputationProperties;

// Carries out the rule action events of one upload batch of one computer: kills, submissions and
// computer actions go to the agents through the remediation dispatcher, hash blocks become banned
// modules in the database (or in the cloud once the data lives there), and the module's reputation
// decides whether a kill or block may run at all. An action event is handed on to the event store
// only when its action was executed, so that what is stored is what was really done; every other
// event is ignored. No failure of one action stops the batch: it is logged and the event withheld.
class RulesActionsHandler : public events::IEventsConsumer, private events::Visitor
{
public:
    using RulePredicate = std::function<bool(std::int32_t ruleId)>;

    // The rule's family and that family's targets, read together for a hash block.
    using RuleTargetsSupplier = da::DataAreasSupplier<da::IAlarmFloodData, da::IObjectTargetsData>;

    // What the handler acts through; all shared, all guarding themselves.
    struct Services
    {
        IReporting& reporting;
        RuleTargetsSupplier ruleTargets;
        // Where the computer actions are recorded.
        da::DataAreaSupplier<da::IActionHistoryData> actionHistory;
        IRemediationDispatcher& dispatcher;
        IRuleActionsStore& store;
        ICloudRemediation& cloud;
        const ModuleReputationProperties& reputation;
    };

    // The action codes of the computer actions, as the action history records them.
    static constexpr std::int32_t kRebootCode = 3;
    static constexpr std::int32_t kShutdownCode = 4;
    static constexpr std::int32_t kIsolateCode = 8;
    static constexpr std::int32_t kLogOutCode = 11;

    // `edrDataMigrated` (Server.EdrDataMigrated): hash blocks go to the cloud instead of the database.
    RulesActionsHandler(Services services, events::IEventsConsumer& next, std::shared_ptr<groups::INode> computer,
                        RulePredicate acceptsRule, bool edrDataMigrated);
    ~RulesActionsHandler() override;

    // Always true. Flush stays with this consumer: the store writer is flushed by the chain's own end.
    bool consume(events::BaseEvent& event) override;

    // The failure reason of an answer: the member "message" of a JSON message, else the message
    // itself; empty without a message.
    static std::string reasonOf(const RemediationAnswer& answer);

    // Hashes as remediation documents write them: upper-case hexadecimal; an absent SHA-1 is forty
    // zeros, an absent SHA-256 an empty text.
    static std::string sha1Text(const utils::UniqueModuleIdentifier& hashes);
    static std::string sha256Text(const utils::UniqueModuleIdentifier& hashes);

private:
    bool visitKillProcessEvent(events::KillProcessEvent* event) override;
    bool visitBlockProcessExecutableEvent(events::BlockProcessExecutableEvent* event) override;
    bool visitBlockModuleEvent(events::BlockModuleEvent* event) override;
    bool visitBlockProcessSuspiciousModulesEvent(events::BlockProcessSuspiciousModulesEvent* event) override;
    bool visitRuleMarkedSuspiciousModuleEvent(events::RuleMarkedSuspiciousModuleEvent* event) override;
    bool visitSubmitToSandvaultEvent(events::SubmitToSandvaultEvent* event) override;
    bool visitIsolationByRuleEvent(events::IsolationByRuleEvent* event) override;
    bool visitShutdownEvent(events::ShutdownEvent* event) override;
    bool visitRebootEvent(events::RebootEvent* event) override;
    bool visitLogOutEvent(events::LogOutEvent* event) override;

    // True when the block of `hashes` was prepared (banned in the database).
    bool blockHash(const events::ProcessInfo& process, const events::TriggeredRuleInfo& rule,
                   const utils::UniqueModuleIdentifier& hashes, bool clean);
    bool blockInCloud(const events::ProcessInfo& process, const events::TriggeredRuleInfo& rule,
                      const utils::UniqueModuleIdentifier& hashes, bool clean);
    bool blockInDatabase(const events::ProcessInfo& process, std::int32_t ruleId,
                         const utils::UniqueModuleIdentifier& hashes, bool clean, std::string_view prefix);
    void broadcastBannedHashes();
    void computerAction(events::BaseEvent& event, std::int32_t ruleId, std::string_view action, std::int32_t code);
    RemediationAnswer remediate(const std::string& document);
    void storeActionHistory(std::int32_t code, bool success);

    Services m_services;
    events::IEventsConsumer& m_next;
    std::shared_ptr<groups::INode> m_computer;
    std::int32_t m_computerId;
    utils::MachineKey m_key;
    std::string m_machineName;
    RulePredicate m_acceptsRule;
    bool m_edrDataMigrated;
};

}  // namespace rules
