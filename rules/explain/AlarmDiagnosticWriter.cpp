#include "rules/explain/AlarmDiagnosticWriter.h"

#include <memory>
#include <variant>

#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/utils/TextConversion.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/explain/ModuleDescriptionText.h"
#include "rules/model/EOperationType.h"
#include "rules/model/Rule.h"

using events::BaseEvent;
using events::CodeInjectionEvent;
using events::ConstVisitor;
using events::DllLoadEvent;
using events::ModuleDropEvent;
using events::OpenProcessEvent;
using events::ProcessInfo;
using events::WinServicesActivityEvent;
using events::WmiExecutionEvent;
using events::WmiQueryEvent;

namespace rules
{
namespace
{

constexpr std::size_t kDiagnosticInlineRoom = 500;

// The module an event carries itself: the loaded DLL or the dropped module.
class ExtractModuleHash : public ConstVisitor
{
public:
    bool visitDllLoadEvent(const DllLoadEvent* event) override
    {
        module = event->dllHash;
        return true;
    }
    bool visitModuleDropEvent(const ModuleDropEvent* event) override
    {
        module = event->targetHash;
        return true;
    }

    utils::UniqueModuleIdentifier module;
};

// The processes an event encloses besides its own.
class ExtractEnclosedProcess : public ConstVisitor
{
public:
    bool visitOpenProcessEvent(const OpenProcessEvent* event) override
    {
        target = event->targetProcess;
        return true;
    }
    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override
    {
        target = event->targetProcess;
        client = event->clientProcess;
        return true;
    }
    bool visitWmiQueryEvent(const WmiQueryEvent* event) override
    {
        client = event->clientProcess;
        return true;
    }
    bool visitCodeInjectionEvent(const CodeInjectionEvent* event) override
    {
        target = event->targetProcess;
        return true;
    }
    bool visitWinServicesActivityEvent(const WinServicesActivityEvent* event) override
    {
        service = event->serviceProcess;
        return true;
    }

    std::shared_ptr<ProcessInfo> target;
    std::shared_ptr<ProcessInfo> client;
    std::shared_ptr<ProcessInfo> service;
};

std::string diagnosticIdentifierHash(const auto& digest)
{
    return digest ? diagnosticHashText(digest->data(), digest->size()) : std::string("NONE");
}

const char* integrityLevelName(std::uint32_t level)
{
    switch (level)
    {
    case 4096:
        return "INTEGRITY_LEVEL_LOW";
    case 8192:
        return "INTEGRITY_LEVEL_MEDIUM";
    case 12288:
        return "INTEGRITY_LEVEL_HIGH";
    case 16384:
        return "INTEGRITY_LEVEL_SYSTEM";
    case 20480:
        return "INTEGRITY_LEVEL_PROTECTED_PROCESS";
    default:
        return "INTEGRITY_LEVEL_UNTRUSTED";
    }
}

std::string ruleIdentifierText(const RuleId& id)
{
    if (const auto* number = std::get_if<std::int32_t>(&id))
        return std::to_string(*number);
    if (const auto* uuid = std::get_if<boost::uuids::uuid>(&id))
    {
        std::string text;
        for (std::size_t i = 0; i < uuid->size(); ++i)
        {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text.push_back('-');
            fmt::format_to(std::back_inserter(text), "{:02x}", uuid->data[i]);
        }
        return text;
    }
    throw std::bad_variant_access();
}

void printDiagnosticCondition(const ConditionTable& conditions, std::int32_t index, std::u16string& out)
{
    if (index >= 0 && static_cast<std::size_t>(index) < conditions.size() && conditions[index])
        conditions[index]->print(conditions, 0, out);
}

}  // namespace

AlarmDiagnosticWriter::AlarmDiagnosticWriter(cloudutils::IModuleInfoCache& modules, EventLine eventLine)
    : m_modules(modules), m_eventLine(std::move(eventLine))
{
    m_text.reserve(kDiagnosticInlineRoom);
}

void AlarmDiagnosticWriter::describeEvent(const BaseEvent& event)
{
    m_text += "Event:\n";
    m_text += m_eventLine ? m_eventLine(event) : std::string("\n");

    ExtractModuleHash moduleOfEvent;
    if (event.accept(moduleOfEvent))
    {
        m_text += "\n";
        describeModule(moduleOfEvent.module, "Event module metadata");
        m_text += "\n\n";
        describeReputation(moduleOfEvent.module, "Event module Repunet");
        m_text += "\n";
    }

    ExtractEnclosedProcess enclosed;
    if (event.accept(enclosed))
    {
        const std::pair<const std::shared_ptr<ProcessInfo>*, const char*> processes[] = {
            {&enclosed.target, "Event target process"},
            {&enclosed.client, "Event client process"},
            {&enclosed.service, "Event service process"},
        };
        for (const auto& [process, title] : processes)
        {
            if (!*process)
                continue;
            m_text += "\n";
            describeProcess(process->get(), title);
            m_text += "\n";
        }
    }
}

void AlarmDiagnosticWriter::describeModule(const utils::UniqueModuleIdentifier& module, std::string_view title)
{
    const std::optional<da::ModuleTagSet> tags = m_modules.getModuleTags(module);
    const std::optional<std::uint8_t> safeFlag = m_modules.getModuleSafeFlag(module);
    const da::ModuleMetadataPtr metadata = m_modules.getModuleMetadata(module);
    if (!metadata)
    {
        m_text += fmt::format("{} - no MetaData", title);
        return;
    }
    std::string tagText;
    if (tags)
    {
        for (const auto& tag : *tags)
        {
            if (!tagText.empty())
                tagText += ", ";
            tagText += utils::toUtf8(tag);
        }
    }
    m_text += fmt::format("{}:\n{}, safeFlag = {}, tags = {{{}}}", title, moduleMetadataText(*metadata),
                          safeFlag ? (*safeFlag != 0 ? "true" : "false") : "NONE", tagText);
}

void AlarmDiagnosticWriter::describeReputation(const utils::UniqueModuleIdentifier& module, std::string_view title)
{
    const cloudutils::CloudDataPtr reputation = m_modules.getModuleRepunet(module, nullptr, nullptr);
    if (!reputation)
    {
        m_text += fmt::format("{} - no Repunet", title);
        return;
    }
    m_text += fmt::format("{}:\n{}", title, reputationText(*reputation));
}

void AlarmDiagnosticWriter::describeProcess(const ProcessInfo* process, std::string_view title)
{
    if (process == nullptr)
    {
        m_text += fmt::format("{} - NONE", title);
        return;
    }
    m_text += fmt::format(
        "{}:\nprocessID = {}, sha1 = {}, sha256 = {}, fakeHash = {}, systemProcess = {}, integrityLevel = {}, "
        "sid = {}, username = {}, userprincipalname = {}, sidNameUse = {}, imagePath = \"{}\", "
        "currentDirPath = \"{}\", commandLine = {}, lnkPath = \"{}\"",
        title, process->pid, diagnosticIdentifierHash(process->imageIdentity.sha1),
        diagnosticIdentifierHash(process->imageIdentity.sha256), process->fakeHash, process->isSystem,
        process->integrityLevel ? integrityLevelName(*process->integrityLevel) : "NONE",
        utils::toUtf8(process->owner.sid), utils::toUtf8(process->owner.userName),
        utils::toUtf8(process->owner.userPrincipalName), static_cast<std::int32_t>(process->owner.sidNameUse),
        utils::toUtf8(process->imagePath.relativePath()), utils::toUtf8(process->workingDirectory.relativePath()),
        utils::toUtf8(std::u16string_view(process->commandLine.data(), process->commandLine.size())),
        utils::toUtf8(process->shortcutPath.relativePath()));
    m_text += "\n\n";
    describeModule(process->imageIdentity, fmt::format("{} executable MetaData", title));
    m_text += "\n\n";
    describeReputation(process->imageIdentity, fmt::format("{} executable Repunet", title));
}

void AlarmDiagnosticWriter::describeParentProcesses(const ProcessInfo* firstParent)
{
    if (firstParent == nullptr)
    {
        m_text += "No parent processes";
        return;
    }
    std::size_t n = 0;
    for (const ProcessInfo* parent = firstParent; parent != nullptr; parent = parent->parent.get(), ++n)
    {
        describeProcess(parent, fmt::format("Parent process - {}", n));
        m_text += "\n\n";
    }
}

void AlarmDiagnosticWriter::describeRuleDefinition(const Rule& rule, const ConditionTable& conditions,
                                                   std::string_view title)
{
    const OperationConditionTable& table = rule.conditions();
    std::u16string definition;
    if (table.processCondition >= 0)
    {
        definition += u"Process {\n";
        printDiagnosticCondition(conditions, table.processCondition, definition);
        definition += u"}\n";
    }
    std::size_t n = 0;
    for (const auto& step : table.ancestorSteps)
    {
        if (step.condition < 0)
            continue;
        std::string head = fmt::format("Ancestor#{} {}{}{{\n", n++,
                                       step.distance >= 1 ? fmt::format("distance={} ", step.distance) : std::string(),
                                       step.unique ? "unique " : "");
        definition += utils::toWideReplacing(head);
        printDiagnosticCondition(conditions, step.condition, definition);
        definition += u"}\n";
    }
    for (std::size_t type = 0; type < table.operationLists.size(); ++type)
    {
        const auto& entries = table.operationLists[type];
        if (entries.empty())
            continue;
        definition.append(operationTypeName(static_cast<EOperationType>(type))).append(u" {\n");
        for (const auto& entry : entries)
            if (entry.condition >= 0)
                printDiagnosticCondition(conditions, entry.condition, definition);
        definition += u"}\n";
    }
    m_text += fmt::format("{}: {}\n{}", title, ruleIdentifierText(rule.key()), utils::toUtf8(definition));
}

}  // namespace rules
