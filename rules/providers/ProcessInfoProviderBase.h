#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events/model/BaseEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/ProcessInfoPropertyTable.h"
#include "rules/providers/PropertiesProviderCRT.h"
#include "rules/providers/ProviderTextCache.h"

namespace rules
{

// The process components: the values of the process that `Visitor` finds for the context (the
// examined process, or for some events a process the event names). The provider follows that process
// through every bind of an event; texts made from it are kept until another process is bound or
// the provider is reset. It points at the process and owns only what it derived.
template <class Final, class Visitor>
class ProcessInfoProviderBase : public PropertiesProviderCRT<Final>, public ProcessInfoPropertyTable
{
public:
    using ProcessInfoPropertyTable::kProperties;

    ProcessInfoProviderBase() = default;
    ProcessInfoProviderBase(const ProcessInfoProviderBase&) = default;

    // A context without a process, or an event the visitor finds none for, binds nothing: the
    // conditions are then undecided instead of reading a process of an earlier bind.
    bool bind(IConditionEvaluationCtx& context) override
    {
        Visitor visitor(context);
        if (const events::BaseEvent* event = context.event())
            event->accept(visitor);
        else
            visitor.visitDefault(nullptr);
        if (visitor.process == nullptr)
        {
            reset();
            return false;
        }
        if (visitor.process != m_process)
        {
            m_process = visitor.process;
            m_texts.clear();
        }
        // The same process reached at another position of the chain reads that position.
        m_level = visitor.processLevel;
        m_distance = visitor.processDistance;
        m_sentBytes = visitor.sentBytes;
        return true;
    }

    void reset() override
    {
        m_process = nullptr;
        m_texts.clear();
    }

    std::uint32_t conflictingActions(unsigned propertyIndex) const override
    {
        return propertyIndex == RiskScore ? kRiskScoreConflicts : 0;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override
    {
        if (propertyIndex != CommandLine && propertyIndex != ProcessOwner && propertyIndex != ProcessOwnerSID)
            return false;
        return cachedText(propertyIndex, false, view->value);
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view) override
    {
        if (propertyIndex != CaseSensitiveCommandLine)
            return false;
        return cachedText(propertyIndex, true, view->value);
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override
    {
        if (m_process == nullptr)
            return false;
        switch (propertyIndex)
        {
        case CommandLineLength:
            view->value = static_cast<std::int64_t>(m_process->commandLine.size());
            return true;
        case IntegrityLevel:
            if (!m_process->integrityLevel)
                return false;
            view->value = static_cast<std::int64_t>(*m_process->integrityLevel);
            return true;
        case ProcessLevel:
            view->value = m_level;
            return true;
        case ProcessDistance:
            view->value = m_distance;
            return true;
        default:
            return false;
        }
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override
    {
        if (m_process == nullptr)
            return false;
        switch (propertyIndex)
        {
        case RiskScore:
            // Agents report no score with their process records; a process's score on the server
            // starts at zero and only the agent's copy is raised by the risk actions.
            view->value = 0;
            return true;
        case SentBytes:
            view->value = m_sentBytes;
            return true;
        default:
            return false;
        }
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override
    {
        if (m_process == nullptr || propertyIndex != Compromised)
            return false;
        view->value = m_process->compromised.load(std::memory_order_relaxed);
        return true;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view) override
    {
        if (m_process == nullptr || propertyIndex != LnkPath)
            return false;
        view->value = PathView{m_process->shortcutPath.kind, m_process->shortcutPath.relativePath()};
        return true;
    }

    // Rule values of the command line are collapsed the way the captured command line is, so a
    // value written with double blanks still matches.
    bool parseValue(unsigned propertyIndex, std::u16string_view text, PropertyTypeValue<PT_String>& value,
                    std::uint32_t platform) override
    {
        if (propertyIndex == CommandLine)
            return PropertyType<PT_String>::parseValue(collapseWhiteSpace(text), value.value, platform);
        return PropertyType<PT_String>::parseValue(text, value.value, platform);
    }

    bool parseValue(unsigned propertyIndex, std::u16string_view text, PropertyTypeValue<PT_CaseSensitiveString>& value,
                    std::uint32_t platform) override
    {
        if (propertyIndex == CaseSensitiveCommandLine)
            return PropertyType<PT_CaseSensitiveString>::parseValue(collapseWhiteSpace(text), value.value, platform);
        return PropertyType<PT_CaseSensitiveString>::parseValue(text, value.value, platform);
    }

    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override
    {
        if (propertyIndex != IntegrityLevel)
            return false;
        const std::optional<std::int64_t> level = integrityLevelOfName(text);
        if (!level)
            return false;
        value.value = *level;
        return true;
    }

    // The bound process; null while unbound.
    const events::ProcessInfo* boundProcess() const noexcept { return m_process; }

private:
    bool cachedText(unsigned propertyIndex, bool caseSensitive, std::u16string_view& text)
    {
        if (m_process == nullptr)
            return false;
        const events::ProcessInfo& process = *m_process;
        const std::optional<std::u16string_view> cached = m_texts.lookup(
            propertyIndex,
            [&process, propertyIndex]() -> std::optional<std::u16string> {
                switch (propertyIndex)
                {
                case CommandLine:
                case CaseSensitiveCommandLine:
                    return collapseWhiteSpace(
                        std::u16string_view(process.commandLine.data(), process.commandLine.size()));
                case ProcessOwner:
                    return process.owner.userName;
                case ProcessOwnerSID:
                    return process.owner.sid;
                default:
                    return std::nullopt;
                }
            },
            caseSensitive);
        if (!cached)
            return false;
        text = *cached;
        return true;
    }

    const events::ProcessInfo* m_process = nullptr;
    std::int32_t m_level = 0;
    std::int32_t m_distance = 0;
    std::uint64_t m_sentBytes = 0;
    ProviderTextCache<kCachedTexts> m_texts;
};

}  // namespace rules
