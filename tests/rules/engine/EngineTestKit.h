#pragma once

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/model/ProcessInfo.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/RulesEngine.h"
#include "rules/providers/PropertiesProviderCRT.h"
#include "rules/providers/SentivarProvider.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/TempDir.h"

namespace vqtest
{

// A process component for tests: the file name of the examined process's image, lower-cased, and its
// key. It reads whichever process the context examines at each bind, like the real process
// components, so that it serves the process, its parent and its ancestors alike.
class ProcTestProvider final : public rules::PropertiesProviderCRT<ProcTestProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"ProcTest";
    static constexpr std::array<rules::PropertyDescriptor, 3> kProperties{{
        {0, u"Name", rules::PT_String},
        {1, u"Key", rules::PT_Integer},
        {2, u"Unset", rules::PT_String},  // never has a value: its conditions stay undecided
    }};

    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_String>* view) override
    {
        if (index != 0 || !m_process)
            return false;
        view->value = m_name;
        return true;
    }
    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_Integer>* view) override
    {
        if (index != 1 || !m_process)
            return false;
        view->value = m_process->uniqueIdentifier;
        return true;
    }
    bool bind(rules::IConditionEvaluationCtx& context) override
    {
        m_process = context.currentProcess();
        if (!m_process)
            return false;
        m_name = std::u16string(m_process->imagePath.fileName());
        utils::toLowerInPlace(m_name);
        return true;
    }
    void reset() override
    {
        m_process = nullptr;
        m_name.clear();
    }

private:
    const events::ProcessInfo* m_process = nullptr;
    std::u16string m_name;
};

// A component that counts how often conditions bind it: a rule whose conditions read it and that an event
// is not evaluated with leaves the count alone. Its copies (the evaluators') share the count.
class CountingProvider final : public rules::PropertiesProviderCRT<CountingProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"Counted";
    static constexpr std::array<rules::PropertyDescriptor, 1> kProperties{{{0, u"Name", rules::PT_String}}};

    explicit CountingProvider(std::shared_ptr<std::size_t> binds) : m_binds(std::move(binds)) {}

    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_String>* view) override
    {
        if (index != 0 || !m_process)
            return false;
        view->value = m_name;
        return true;
    }
    bool bind(rules::IConditionEvaluationCtx& context) override
    {
        ++*m_binds;
        m_process = context.currentProcess();
        if (!m_process)
            return false;
        m_name = std::u16string(m_process->imagePath.fileName());
        utils::toLowerInPlace(m_name);
        return true;
    }
    void reset() override { m_process = nullptr; }

private:
    std::shared_ptr<std::size_t> m_binds;
    const events::ProcessInfo* m_process = nullptr;
    std::u16string m_name;
};

inline std::shared_ptr<events::ProcessInfo> makeProcess(std::int64_t key, const std::u16string& path,
                                                        std::shared_ptr<events::ProcessInfo> parent = nullptr)
{
    auto process = std::make_shared<events::ProcessInfo>();
    process->uniqueIdentifier = key;
    process->pid = static_cast<std::uint32_t>(key);
    process->imagePath = events::PrefixedPath::fromFullPath(path, 0);
    process->parent = std::move(parent);
    return process;
}

// A condition element on the test process component's name.
inline std::string nameIs(const std::string& name)
{
    return "<condition component='ProcTest' property='Name' condition='is' value='" + name + "'/>";
}

// A process element on the test process component's name.
inline std::string processIs(const std::string& name)
{
    return "<process>" + nameIs(name) + "</process>";
}

// A rule document with the given actions (names) and definition content.
inline std::string ruleXml(const std::string& name, const std::vector<std::string>& actions,
                           const std::string& definition, const std::string& descriptionExtra = "")
{
    std::string xml = "<rule><description><name>" + name + "</name><category>Test</category>" + descriptionExtra +
                      "</description><actions>";
    for (const auto& action : actions)
        xml += "<action name='" + action + "'/>";
    return xml + "</actions><definition>" + definition + "</definition></rule>";
}

// An engine over the test process component and the server-version component, with everything an
// evaluator needs around it.
class EngineKit
{
public:
    // `commonSettings` are lines of the INI file's "[Common]" section.
    explicit EngineKit(utils::ConfigurationManager::Role role = utils::ConfigurationManager::Role::Agent,
                       const std::string& commonSettings = "")
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Common]\n" << commonSettings;
        configuration.emplace(log, dir.path() / "VqServer.ini", role);
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<ProcTestProvider>());
        providers.push_back(std::make_unique<rules::SentivarProvider>());
        engine = rules::RulesEngine::create(log, *configuration, telemetry, modules, utils::defaultTimeSource(),
                                            std::move(providers));
    }

    // Adds the rule text as a stored rule; the error text when it is refused.
    std::optional<std::string> add(const std::string& xml, rules::RuleId id, bool active = true,
                                   std::optional<rules::RuleActionTypes> actionsOverride = std::nullopt,
                                   std::optional<rules::RuleId> familyId = std::nullopt,
                                   std::optional<rules::DiagnosticTask> diagnosticTask = std::nullopt)
    {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        rules::RuleMetadata metadata;
        utils::ErrorInfo error;
        if (engine->addRuleNode(metadata, document.document_element(), id, familyId.value_or(id), {}, error, active,
                                actionsOverride, diagnosticTask, std::nullopt))
            return std::nullopt;
        return error.messages.render();
    }

    bool addExclusion(const std::string& xml, rules::RuleId id, bool active = true)
    {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        rules::RuleMetadata metadata;
        utils::ErrorInfo error;
        return engine->addExclusion(metadata, document.document_element(), id, rules::RuleId{-1}, error, active);
    }

    std::unique_ptr<rules::IRuleEvaluator> evaluator(groups::INodePtr computer = nullptr, std::int32_t os = 3)
    {
        return engine->createEvaluator(std::move(computer), os, out);
    }

    RecordingReporter log;
    TempDir dir;
    std::optional<utils::ConfigurationManager> configuration;
    RecordingTelemetry telemetry;
    NullModuleInfoCache modules;
    RecordingEventsConsumer out;
    std::unique_ptr<rules::IEngine> engine;
};

}  // namespace vqtest
