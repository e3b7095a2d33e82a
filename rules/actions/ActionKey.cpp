#include "rules/actions/ActionKey.h"

#include "common/utils/UuidText.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"

#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid_hash.hpp>
#include <fmt/format.h>

using events::BaseEvent;
using events::BlockModuleEvent;
using events::BlockProcessExecutableEvent;
using events::BlockProcessSuspiciousModulesEvent;
using events::computeSubmissionHashKey;
using events::ConstVisitor;
using events::IsolationByRuleEvent;
using events::KillProcessEvent;
using events::LogOutEvent;
using events::ProcessInfo;
using events::RebootEvent;
using events::ShutdownEvent;
using events::SubmitToSandvaultEvent;
using events::TriggeredRuleInfo;

namespace rules
{
namespace
{

constexpr std::uint32_t kActionKeyBlockProcessExecutable = 1u << 3;
constexpr std::uint32_t kActionKeyIsolateFromNetwork = 1u << 8;
constexpr std::uint32_t kActionKeyKillProcess = 1u << 10;
constexpr std::uint32_t kActionKeyShutdown = 1u << 13;
constexpr std::uint32_t kActionKeySubmitToSandvault = 1u << 15;
constexpr std::uint32_t kActionKeyLogOutUser = 1u << 17;
constexpr std::uint32_t kActionKeyBlockModule = 1u << 19;
constexpr std::uint32_t kActionKeyBlockProcessSuspiciousModules = 1u << 22;
constexpr std::uint32_t kActionKeyCleanAndBlockProcessSuspiciousModules = 1u << 23;
// The module named by the triggering event, rather than a process's executable.
constexpr std::int32_t kActionKeySubmitModuleTarget = 2;

std::int32_t actionKeyPidOf(const ProcessInfo* process)
{
    return process ? static_cast<std::int32_t>(process->pid) : -1;
}

RuleId actionKeyRuleOf(const TriggeredRuleInfo& rule)
{
    if (rule.cloudRule)
        return rule.cloudRule->ruleUuid;
    return rule.ruleId;
}

class ActionKeyVisitor : public ConstVisitor
{
public:
    bool visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event) override
    {
        key.flag = kActionKeyBlockProcessExecutable;
        if (const auto& process = event->BaseEvent::process)
            key.target = process->imageIdentity;
        return true;
    }

    bool visitBlockModuleEvent(const BlockModuleEvent* event) override
    {
        key.flag = kActionKeyBlockModule;
        key.target = event->module;
        return true;
    }

    bool visitIsolationByRuleEvent(const IsolationByRuleEvent* event) override
    {
        return computerWide(kActionKeyIsolateFromNetwork, *event);
    }

    bool visitKillProcessEvent(const KillProcessEvent* event) override
    {
        const ProcessInfo* process = event->BaseEvent::process.get();
        if (process && event->isParentProcess)
            process = process->parent.get();
        key.flag = kActionKeyKillProcess;
        key.target = ActionKey::ProcessTarget{actionKeyPidOf(process), actionKeyRuleOf(*event)};
        return true;
    }

    bool visitShutdownEvent(const ShutdownEvent* event) override { return computerWide(kActionKeyShutdown, *event); }
    bool visitRebootEvent(const RebootEvent* event) override { return computerWide(kActionKeyShutdown, *event); }
    bool visitLogOutEvent(const LogOutEvent* event) override { return computerWide(kActionKeyLogOutUser, *event); }

    bool visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent* event) override
    {
        std::u16string_view commandLine;
        const auto& process = event->BaseEvent::process;
        if (process && event->target != kActionKeySubmitModuleTarget)
            commandLine = std::u16string_view(process->commandLine.data(), process->commandLine.size());
        key.flag = kActionKeySubmitToSandvault;
        key.target = computeSubmissionHashKey(event->module, commandLine);
        return true;
    }

    bool visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event) override
    {
        key.flag = event->shouldClean ? kActionKeyCleanAndBlockProcessSuspiciousModules
                                      : kActionKeyBlockProcessSuspiciousModules;
        key.target = ActionKey::ProcessTarget{actionKeyPidOf(event->BaseEvent::process.get()), actionKeyRuleOf(*event)};
        return true;
    }

    ActionKey key;

private:
    bool computerWide(std::uint32_t flag, const TriggeredRuleInfo& rule)
    {
        key.flag = flag;
        key.target = ActionKey::ProcessTarget{-1, actionKeyRuleOf(rule)};
        return true;
    }
};

std::string actionKeyHex(const std::uint8_t* bytes, std::size_t size)
{
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
        fmt::format_to(std::back_inserter(text), "{:02X}", bytes[i]);
    return text;
}

}  // namespace

ActionKey ActionKey::of(const BaseEvent& event)
{
    ActionKeyVisitor visitor;
    event.accept(visitor);
    return std::move(visitor.key);
}

std::string ActionKey::targetText() const
{
    if (!target)
        return "-";
    struct Text
    {
        std::string operator()(const utils::UniqueModuleIdentifier& hashes) const
        {
            return "Sha1Hash: " + (hashes.sha1 ? actionKeyHex(hashes.sha1->data(), hashes.sha1->size()) : "NONE");
        }
        std::string operator()(const ProcessTarget& process) const
        {
            const std::string rule = std::holds_alternative<std::int32_t>(process.rule)
                                         ? std::to_string(std::get<std::int32_t>(process.rule))
                                         : utils::toUuidString(std::get<boost::uuids::uuid>(process.rule));
            return fmt::format("Pid: {}, ruleId: {}", process.pid, rule);
        }
        std::string operator()(const SubmissionKey& key) const
        {
            return "Hash Key: " + actionKeyHex(key.data(), key.size());
        }
    };
    return std::visit(Text{}, *target);
}

std::size_t ActionKeyHash::operator()(const ActionKey& key) const noexcept
{
    std::size_t seed = std::hash<std::uint32_t>{}(key.flag);
    if (!key.target)
        return seed;
    boost::hash_combine(seed, key.target->index());
    struct Hash
    {
        std::size_t operator()(const utils::UniqueModuleIdentifier& hashes) const
        {
            return std::hash<utils::UniqueModuleIdentifier>{}(hashes);
        }
        std::size_t operator()(const ActionKey::ProcessTarget& process) const
        {
            std::size_t h = std::hash<std::int32_t>{}(process.pid);
            if (std::holds_alternative<std::int32_t>(process.rule))
                boost::hash_combine(h, std::get<std::int32_t>(process.rule));
            else
                boost::hash_combine(h, boost::hash<boost::uuids::uuid>{}(std::get<boost::uuids::uuid>(process.rule)));
            return h;
        }
        std::size_t operator()(const ActionKey::SubmissionKey& submission) const
        {
            return boost::hash_range(submission.begin(), submission.end());
        }
    };
    boost::hash_combine(seed, std::visit(Hash{}, *key.target));
    return seed;
}

}  // namespace rules
