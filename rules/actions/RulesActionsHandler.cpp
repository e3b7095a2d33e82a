/*
 * Carries out rule actions by double dispatch: consume hands each event to its visit method, which
 * checks it, acts through a service and passes the event to m_next. Kills, submissions and
 * computer actions are sent as JSON documents through remediate and judged by its answer. Hash
 * blocks go through blockHash, which picks the cloud or the database; only a database ban leads to
 * a broadcast and a forwarded event. The batch's computer is fixed at construction, and its id,
 * key and name are reused in requests and logs. Visit methods return true even when an action is
 * refused or fails, so the outcome shows only in the log, the action history and what reaches
 * m_next.
 */
#include "rules/actions/RulesActionsHandler.h"

#include "common/errors/LogCaught.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/groups/INode.h"
#include "events/model/BaseEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "rules/actions/ICloudRemediation.h"
#include "rules/actions/IRemediationDispatcher.h"
#include "rules/actions/IRuleActionsStore.h"
#include "rules/actions/ModuleReputationProperties.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace rules
{
namespace rules_actions_handler_detail
{

// A block of a module named by an action without a process is logged and checked as a process
// without name or hashes.
const events::ProcessInfo& noProcess()
{
    // Callers bind a reference to this object, so it must outlive the call; a static is built
    // once, on first use, and stays unchanged because it is const.
    static const events::ProcessInfo none;
    return none;
}

// The largest 32-bit value, 4294967295, marks a process without a usable id; visitKillProcessEvent
// refuses it before a request is built.
constexpr std::uint32_t kInvalidPid = std::numeric_limits<std::uint32_t>::max();
// A submission with this target leaves the command line out of both the request and the hash key,
// even when the event has a process.
constexpr std::int32_t kSubmitModuleTarget = 2;

// Used for log text only; decisions are made on hashes and process ids, never on this name.
std::string fileNameOf(const events::ProcessInfo& process)
{
    return utils::toUtf8(process.imagePath.fileName());
}

}  // namespace rules_actions_handler_detail

namespace detail = rules_actions_handler_detail;

// The initialisers build on each other: the id and key read m_computer after the parameter was
// moved into it, and the name reads m_key. Members are initialised in the order the class declares
// them, so reordering the declarations would read unset values. Without a computer the id is -1
// and the key a default one. An empty predicate is replaced by one that accepts every rule,
// because calling an empty std::function throws.
RulesActionsHandler::RulesActionsHandler(Services services, events::IEventsConsumer& next,
                                         std::shared_ptr<groups::INode> computer, RulePredicate acceptsRule,
                                         bool edrDataMigrated)
    : m_services(std::move(services)),
      m_next(next),
      m_computer(std::move(computer)),
      m_computerId(m_computer ? m_computer->getId() : -1),
      m_key(m_computer ? m_computer->getKey() : utils::MachineKey()),
      m_machineName(utils::toUtf8(m_key.name)),
      m_acceptsRule(acceptsRule ? std::move(acceptsRule) : RulePredicate([](std::int32_t) { return true; })),
      m_edrDataMigrated(edrDataMigrated)
{
}

RulesActionsHandler::~RulesActionsHandler() = default;

bool RulesActionsHandler::consume(events::BaseEvent& event)
{
    // A database or dispatcher that throws costs this one action, never the rest of the batch.
    try
    {
        // Visitor is a private base, so this conversion works only inside the class; outside code
        // has to come in through consume. An exception that a visit method does not handle itself
        // ends up in the catch below.
        event.accept(static_cast<events::Visitor&>(*this));
    }
    catch (const std::exception& e)
    {
        m_services.reporting.error("RulesActionsHandler: action on machine {} (\"{}\") failed: {}", m_computerId,
                                   m_machineName, e.what());
    }
    return true;
}

std::string RulesActionsHandler::reasonOf(const RemediationAnswer& answer)
{
    // The message is optional, so it is tested before it is dereferenced; absent and empty both
    // give an empty reason.
    if (!answer.message || answer.message->empty())
        return {};
    // A parse that throws and a parse that yields no usable object end the same way, with the raw
    // text. So {"message":"denied"} gives denied, while {"code":5} or plain text comes back whole.
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(*answer.message);
        if (root && root->isObject())
            if (const utils::JsonValuePtr message = root->asObject().find("message"))
                return message->asString();
    }
    catch (const std::exception&)
    {
        // Not JSON: the whole message is the reason.
    }
    return *answer.message;
}

// Each byte becomes two digits, so the 20 bytes of a SHA-1 give 40 characters, and the text for an
// absent hash keeps that same width.
std::string RulesActionsHandler::sha1Text(const utils::UniqueModuleIdentifier& hashes)
{
    if (!hashes.sha1)
        return std::string(40, '0');
    return utils::toHexString(hashes.sha1->data(), hashes.sha1->size(), false);
}

std::string RulesActionsHandler::sha256Text(const utils::UniqueModuleIdentifier& hashes)
{
    // An absent hash still leaves its member in the document, written as "sha256":"", so the
    // document's shape does not depend on which hashes are known.
    if (!hashes.sha256)
        return {};
    return utils::toHexString(hashes.sha256->data(), hashes.sha256->size(), false);
}

// The shared way out for kills, submissions and computer actions. It catches nothing: a throwing
// dispatcher leaves the visit method at once, so the event is not forwarded, and consume logs the
// failure.
RemediationAnswer RulesActionsHandler::remediate(const std::string& document)
{
    return m_services.dispatcher.remediate(document);
}

bool RulesActionsHandler::visitKillProcessEvent(events::KillProcessEvent* event)
{
    const std::int32_t ruleId = event->ruleId;
    // A rule the predicate rejects gets no kill and no reputation check, yet its event is still
    // handed on. This is the one path here that forwards an event without carrying out its action.
    if (!m_acceptsRule(ruleId))
    {
        m_next.consume(*event);
        return true;
    }
    const events::ProcessInfo* process = event->BaseEvent::process.get();
    // Without a process or a usable id there is nothing to address, so no request is sent and the
    // event is withheld.
    if (!process || process->pid == detail::kInvalidPid)
    {
        m_services.reporting.error("Rule kill process: invalid process id. Kill rule: {}", ruleId);
        return true;
    }
    m_services.reporting.info("Rule kill process: triggered rule {} for process {} on machine \"{}\" ...", ruleId,
                              process->pid, m_machineName);

    // A module the reputation service does not know counts as untrusted: a kill is the safer side.
    const bool allowed = m_services.reputation.isUntrusted(*process, ruleId, process->imageIdentity, true) ||
                         m_services.reputation.hasReputationException(*process, ruleId);
    // The exception is looked up only when the module was not found untrusted. An unknown module
    // passes the first test, but missing reputation data answers false there, so such a process is
    // spared unless an exception covers it.
    if (!allowed)
    {
        m_services.reporting.info("Process {} will not be killed. It is either trusted or Repunet data is missing",
                                  process->pid);
        return true;
    }

    // Doubled braces are fmt's escape for literal ones. For computer 7 and process 4120 the text
    // starts {"action":"killProcess","computerId":7,"processId":4120. Only numbers and hexadecimal
    // text are inserted, so no JSON escaping is needed.
    const RemediationAnswer answer = remediate(
        fmt::format("{{\"action\":\"killProcess\",\"computerId\":{},\"processId\":{},\"sha1\":\"{}\","
                    "\"sha256\":\"{}\"}}",
                    m_computerId, process->pid, sha1Text(process->imageIdentity), sha256Text(process->imageIdentity)));
    if (answer.success)
    {
        m_next.consume(*event);
        m_services.reporting.info("Rule kill process: process {} on machine \"{}\" successfully killed. Kill rule: {}",
                                  process->pid, m_machineName, ruleId);
    }
    else if (m_services.reporting.passes(Error))
    {
        // The level is asked first because reasonOf may parse JSON, work that only this log line
        // needs.
        m_services.reporting.error(
            "Rule kill process: process {} on machine \"{}\" couldn't be killed. Kill rule: {}. Reason: \"{}\"",
            process->pid, m_machineName, ruleId, reasonOf(answer));
    }
    return true;
}

// Returns true only when the caller must still broadcast and forward the event. Neither the rule
// predicate nor the reputation exceptions are consulted here, unlike for a kill.
bool RulesActionsHandler::blockHash(const events::ProcessInfo& process, const events::TriggeredRuleInfo& rule,
                                    const utils::UniqueModuleIdentifier& hashes, bool clean)
{
    // Affects log wording only: a hash equal to the process's own image is reported without the
    // word "module".
    const std::string_view prefix = hashes == process.imageIdentity ? "" : "module ";
    m_services.reporting.info("Rule block hash: triggered rule {} for process \"{}\" with {} hash {} ...", rule.ruleId,
                              detail::fileNameOf(process), prefix, sha1Text(hashes));
    // This branch comes before the reputation check, so a cloud block is requested without asking
    // m_services.reputation.
    if (m_edrDataMigrated)
        return blockInCloud(process, rule, hashes, clean);

    // Here an unknown module counts as trusted: banning a module everywhere needs evidence.
    if (!m_services.reputation.isUntrusted(process, rule.ruleId, hashes, false))
    {
        m_services.reporting.debug("Module with hash: {} is trusted by Repunet, will not be blocked", sha1Text(hashes));
        return false;
    }
    return blockInDatabase(process, rule.ruleId, hashes, clean, prefix);
}

bool RulesActionsHandler::blockInCloud(const events::ProcessInfo&, const events::TriggeredRuleInfo& rule,
                                       const utils::UniqueModuleIdentifier& hashes, bool clean)
{
    // The identity carried by the event wins; the store is read only when the event has none.
    std::optional<events::CloudRuleIdentity> identity = rule.cloudRule;
    if (!identity)
    {
        // A lookup that throws leaves the identity empty, so it joins the not-found case below and
        // the block is given up with a second log line.
        try
        {
            identity = m_services.store.getRuleCloudIdentity(rule.ruleId);
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_services.reporting, "Rule block hash: reading the rule's cloud identity");
        }
    }
    if (!identity)
    {
        m_services.reporting.error("Rule block hash: couldn't read rule {}", rule.ruleId);
        return false;
    }
    // Only CloudRemediationError is handled here; any other exception travels up to consume and
    // ends the handling of the whole event.
    try
    {
        m_services.cloud.blockHashes(hashes, m_key.uuid, *identity, clean);
    }
    catch (const CloudRemediationError&)
    {
        utils::logCaughtException(m_services.reporting, "Rule block hash");
    }
    // The cloud distributes the block itself: nothing is broadcast and the event is not stored here.
    return false;
}

// Works in a fixed order: rule to family, family to targets, hashes to module id, then the
// module's targets and last the ban. A missing family or module id stops it before anything is
// written.
bool RulesActionsHandler::blockInDatabase(const events::ProcessInfo& process, std::int32_t ruleId,
                                          const utils::UniqueModuleIdentifier& hashes, bool clean,
                                          std::string_view prefix)
{
    // Both helpers return false so that a failing step can log and leave in one return statement.
    // A failed step therefore writes two lines: its own cause, then this general one.
    const auto notBanned = [&] {
        m_services.reporting.error("Rule block hash: process \"{}\" with {} hash {} couldn't be banned. Remediation "
                                   "won't take effect. Blocking rule: {}",
                                   detail::fileNameOf(process), prefix, sha1Text(hashes), ruleId);
        return false;
    };
    const auto failed = [&](std::string message) {
        m_services.reporting.error("{}", message);
        return notBanned();
    };

    try
    {
        const auto [families, content] = m_services.ruleTargets();
        // Targets are looked up by family, not by rule: if rule 12 belongs to family 5, the
        // targets read next are those of object 5.
        const std::optional<std::int32_t> familyId = families->getRuleFamilyIdFromRuleId(ruleId);
        if (!familyId)
            return failed(fmt::format("Database error: couldn't retrieve ruleFamilyId for rule: {}", ruleId));
        const std::vector<int> targets = content->getTargetsForObject(ah::DatabaseObjectType::Rule, *familyId);
        const std::optional<std::int64_t> moduleId = m_services.store.getModuleIdByHash(hashes);
        if (!moduleId)
            return failed(fmt::format("Database error: couldn't get moduleId for hash: {}", sha1Text(hashes)));
        // The targets are written before the ban, so the module already has them when blockHash
        // marks it.
        m_services.store.insertModuleTargets(*moduleId, targets);
        if (!m_services.store.blockHash(hashes, clean, ruleId))
            return failed(fmt::format("Database error: couldn't block hash for rule: {}", ruleId));
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_services.reporting, fmt::format("Rule block hash: rule {}", ruleId));
        return notBanned();
    }

    // "Prepared" is meant literally: the ban is recorded but not yet announced, and the true
    // result tells the caller to broadcast.
    m_services.reporting.info(
        "Rule block hash: process \"{}\" with {} hash {} has been prepared for block. Blocking rule: {}",
        detail::fileNameOf(process), prefix, sha1Text(hashes), ruleId);
    return true;
}

// The call carries no hashes, so callers make it once, after all their bans are recorded.
void RulesActionsHandler::broadcastBannedHashes()
{
    m_services.dispatcher.dispatchBlockHash();
    m_services.reporting.info("Banned hashes were broadcasted");
}

bool RulesActionsHandler::visitBlockProcessExecutableEvent(events::BlockProcessExecutableEvent* event)
{
    const events::ProcessInfo& process = event->BaseEvent::process ? *event->BaseEvent::process : detail::noProcess();
    // The event serves here as the rule information too, supplying the rule id and any cloud
    // identity. Broadcasting comes before forwarding, so if the broadcast throws, the event is
    // withheld.
    if (blockHash(process, *event, process.imageIdentity, event->shouldClean))
    {
        broadcastBannedHashes();
        m_next.consume(*event);
    }
    return true;
}

// Differs from the executable block only in the hash: it comes from the event, while the process,
// if there is one, serves for logging and the reputation check.
bool RulesActionsHandler::visitBlockModuleEvent(events::BlockModuleEvent* event)
{
    const events::ProcessInfo& process = event->BaseEvent::process ? *event->BaseEvent::process : detail::noProcess();
    if (blockHash(process, *event, event->module, event->shouldClean))
    {
        broadcastBannedHashes();
        m_next.consume(*event);
    }
    return true;
}

bool RulesActionsHandler::visitBlockProcessSuspiciousModulesEvent(events::BlockProcessSuspiciousModulesEvent* event)
{
    const events::ProcessInfo* process = event->BaseEvent::process.get();
    if (!process)
        return true;
    // Stored marks are added only for rules the predicate accepts; for other rules the block still
    // runs with the event's own list. Duplicates are skipped: an event with A and B and a store
    // with B and C give A, B, C. The merged list stays in the event and goes on with it to m_next.
    if (m_acceptsRule(event->ruleId))
    {
        // Without the stored marks the block goes on with those the event carries.
        try
        {
            // A process the store does not know has no id, and then nothing is merged.
            if (const std::optional<std::int64_t> processId = m_services.store.getProcessId(*process, m_computerId))
                for (auto& hashes : m_services.store.getSuspiciousModulesForProcess(*processId))
                    if (std::find(event->moduleHashes.begin(), event->moduleHashes.end(), hashes) ==
                        event->moduleHashes.end())
                        event->moduleHashes.push_back(std::move(hashes));
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_services.reporting,
                                      "Rule block hash: reading the process's suspicious modules");
        }
    }
    const std::string name = detail::fileNameOf(*process);
    m_services.reporting.info("Blocking suspicious modules used by process {}, pid: {}", name, process->pid);
    // Tested after the merge, since the store may have filled a list that arrived empty.
    if (event->moduleHashes.empty())
    {
        m_services.reporting.info("Process {} is not using suspicious modules, blocking will not be performed", name);
        return true;
    }
    bool prepared = false;
    // The call must stand to the left of ||. With the operands swapped, the first success would
    // short-circuit the rest, and of three modules whose first is banned, the other two would
    // never be tried.
    for (const auto& hashes : event->moduleHashes)
        prepared = blockHash(*process, *event, hashes, event->shouldClean) || prepared;
    // One prepared module is enough to broadcast and forward, and both happen once per event
    // however many were banned. With cloud blocks nothing is ever prepared, so this part is
    // skipped.
    if (prepared)
    {
        broadcastBannedHashes();
        m_next.consume(*event);
    }
    return true;
}

bool RulesActionsHandler::visitRuleMarkedSuspiciousModuleEvent(events::RuleMarkedSuspiciousModuleEvent* event)
{
    // The mark lives with the process, for a later block of its suspicious modules in this batch.
    if (events::ProcessInfo* process = event->BaseEvent::process.get())
        if (std::find(process->suspiciousModules.begin(), process->suspiciousModules.end(), event->module) ==
            process->suspiciousModules.end())
            process->suspiciousModules.push_back(event->module);
    // The mark only changes the process object, and only once per module; the event itself is not
    // handed to m_next.
    return true;
}

bool RulesActionsHandler::visitSubmitToSandvaultEvent(events::SubmitToSandvaultEvent* event)
{
    const std::string sha1 = sha1Text(event->module);
    const std::string sha256 = sha256Text(event->module);
    std::u16string_view commandLine;
    // The view copies nothing and points into the process held by the event, so it stays valid
    // while this method leaves that process alone. Without a process it stays empty.
    if (const events::ProcessInfo* process = event->BaseEvent::process.get();
        process && event->target != detail::kSubmitModuleTarget)
        commandLine = std::u16string_view(process->commandLine.data(), process->commandLine.size());
    const std::string commandLineText = utils::toUtf8(commandLine);
    // The key is computed from the module and the command line together, so the text used here
    // must be the one sent below, or the check for recent submissions would concern a different
    // request.
    const events::SubmissionHashKey key = events::computeSubmissionHashKey(event->module, commandLine);
    const std::string hashKey = utils::toHexString(key.data(), key.size(), false);

    // A store that cannot tell holds nothing back: a repeated submission costs less than a lost one.
    bool locked = false;
    try
    {
        locked = m_services.store.hasLockingSandvaultSubmission(hashKey);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_services.reporting, "Rule SubmitToSandvault: reading the recent submissions");
    }
    // A submission held back is not a failure: it is logged at debug level, nothing is sent and
    // the event is withheld.
    if (locked)
    {
        m_services.reporting.debug("Rule SubmitToSandvault: file with sha1 \"{}\", sha256 \"{}\", commandLine: "
                                   "\"{}\", hashKey: \"{}\" on machine \"{}\" has been filtered out, due to recent "
                                   "successful submission to Sandvault",
                                   sha1, sha256, commandLineText, hashKey, m_machineName);
        return true;
    }

    // The command line is free text and the only value that needs escaping; a quote or backslash
    // in it, as in "C:\a", would otherwise break the document. This action takes a list of
    // computers, here with one entry, where the kill takes a single computerId.
    const RemediationAnswer answer = remediate(
        fmt::format("{{\"action\":\"submitToSandvault\",\"computerIds\":[{}],\"sha1\":\"{}\",\"sha256\":\"{}\","
                    "\"commandLine\":\"{}\",\"fromRule\":{},\"moduleId\":{}}}",
                    m_computerId, sha1, sha256, utils::jsonEscaped(commandLineText), true, -1));
    // Only an accepted submission moves the event on to m_next.
    if (answer.success)
    {
        m_next.consume(*event);
        m_services.reporting.info("Rule SubmitToSandvault: file with sha1 \"{}\", sha256 \"{}\", commandLine: \"{}\", "
                                  "hashKey: \"{}\" on machine \"{}\" succesfully submitted to Sandvault",
                                  sha1, sha256, commandLineText, hashKey, m_machineName);
    }
    else if (m_services.reporting.passes(Error))
    {
        m_services.reporting.error("Rule SubmitToSandvault: file with sha1 \"{}\", sha256 \"{}\", commandLine: \"{}\", "
                                   "hashKey: \"{}\" on machine \"{}\" couldn't be submitted. Submit rule: {}. Reason: "
                                   "\"{}\"",
                                   sha1, sha256, commandLineText, hashKey, m_machineName, event->ruleId,
                                   reasonOf(answer));
    }
    return true;
}

// Shared by the four computer actions. The action name goes into the document unescaped, so
// callers must pass plain literals, as those below do.
void RulesActionsHandler::computerAction(events::BaseEvent& event, std::int32_t ruleId, std::string_view action,
                                         std::int32_t code)
{
    // The computer is named by the member "computer" here, not "computerId" as in a kill, so the
    // two documents are not interchangeable.
    const RemediationAnswer answer =
        remediate(fmt::format("{{\"action\":\"{}\",\"computer\":{}}}", action, m_computerId));
    if (answer.success)
    {
        m_next.consume(event);
        m_services.reporting.info("RulesActionsHandler: action \"{}\" on machine {} (\"{}\") successful. Rule: {}",
                                  action, m_computerId, m_machineName, ruleId);
    }
    else if (m_services.reporting.passes(Error))
    {
        m_services.reporting.error(
            "RulesActionsHandler: action \"{}\" on machine {} (\"{}\") failed. Rule: {}. Reason: \"{}\"", action,
            m_computerId, m_machineName, ruleId, reasonOf(answer));
    }
    // Reached after success and failure alike, so the history also shows attempts that did not
    // work, while the event is forwarded only on success.
    storeActionHistory(code, answer.success);
}

void RulesActionsHandler::storeActionHistory(std::int32_t code, bool success)
{
    // The constructor takes its values by position: the computer's id comes first and the action
    // code second, both std::int32_t, so swapping them would still compile.
    const ah::ActionHistoryRecord record(
        m_computerId, code, static_cast<std::int32_t>(ah::DatabaseObjectType::Computer),
        static_cast<std::int32_t>(ah::ActionHistoryOperation::Remediation),
        static_cast<std::int32_t>(success ? ah::ActionHistoryStatus::Success : ah::ActionHistoryStatus::Failure),
        boost::uuids::uuid{}, std::nullopt);
    // A failed store is logged by the data access; what was done stays as logged above.
    m_services.actionHistory()->tryStoreObject(record);
}

// Each of these four methods pairs an action name for the dispatcher with a code for the history.
// The two are not checked against each other, so they must be changed together: "isolate" is
// recorded as 8.
bool RulesActionsHandler::visitIsolationByRuleEvent(events::IsolationByRuleEvent* event)
{
    computerAction(*event, event->ruleId, "isolate", kIsolateCode);
    return true;
}

// No reputation or predicate check comes before a computer action; the request is sent as soon as
// the event arrives.
bool RulesActionsHandler::visitShutdownEvent(events::ShutdownEvent* event)
{
    computerAction(*event, event->ruleId, "shutdown", kShutdownCode);
    return true;
}

bool RulesActionsHandler::visitRebootEvent(events::RebootEvent* event)
{
    computerAction(*event, event->ruleId, "reboot", kRebootCode);
    return true;
}

// The name sent is "logOutUser", though the request names only the computer and no user; the
// history records it as 11.
bool RulesActionsHandler::visitLogOutEvent(events::LogOutEvent* event)
{
    computerAction(*event, event->ruleId, "logOutUser", kLogOutCode);
    return true;
}

}  // namespace rules
