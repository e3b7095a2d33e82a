/*
 * Gives provider tests two ways to work: typed access to one provider, and whole conditions
 * compiled and evaluated against an event. EventContext supplies the event and the process level
 * and answers the evaluator's other questions with neutral values. read() and convert() go
 * straight to a provider's typed base. RuleSite registers the built-in providers in a fake site,
 * compiles XML text to a condition id and evaluates that id, resetting the providers afterwards so
 * that values captured from one event do not reach the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/groups/INode.h"
#include "events/model/BaseEvent.h"
#include "rules/conditions/ConditionResult.h"
#include "rules/conditions/ICondition.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/language/ExpressionParser.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "tests/rules/language/LanguageFakes.h"

namespace activitytest
{

// An evaluation context over one event, examining either the event's operation or a process of a
// chain (`processLevel`), as the evaluator's context does for the rule elements.
class EventContext final : public rules::IConditionEvaluationCtx
{
public:
    // The event is not owned and has to outlive the context. A default context has no event, which
    // lets a test see how conditions behave without one. In the initialiser, the outer
    // processLevel is the member and the inner one the parameter.
    explicit EventContext(const events::BaseEvent* event = nullptr, bool processLevel = false)
        : currentEvent(event), processLevel(processLevel)
    {
    }

    rules::ConditionResult evaluate(IConditionEvaluationCtx&, std::uint32_t) override { return {}; }
    rules::ConditionResult evaluateCached(IConditionEvaluationCtx&, std::uint32_t) override { return {}; }
    bool canShortCircuit() const override { return true; }
    // The selections all report failure, so a condition that tries to move to another process
    // finds none in this context.
    bool selectProcess(ProcessSlot) override { return false; }
    bool selectParent(ProcessSlot) override { return false; }
    AncestorStep selectNextAncestor(bool) override { return {}; }
    bool selectOperationProcess(ProcessSlot) override { return false; }
    const events::BaseEvent* event() const override { return currentEvent; }
    rules::EOperationType operationType() const override { return rules::EOperationType::NoOperation; }
    bool hasOperation() const override { return false; }
    // The interface returns a reference, so there has to be a member behind it; the pointer in it
    // stays null.
    const std::shared_ptr<groups::INode>& sharedState() const override { return m_node; }
    const events::ProcessInfo* currentProcess() const override { return nullptr; }
    std::uint32_t remainingProcesses() const override { return 0; }
    std::uint32_t depth() const override { return 0; }
    bool hasProcessLevel() const override { return processLevel; }
    std::u16string conditionName(std::uint32_t) const override { return {}; }
    MarkResult markProcess(std::uint64_t, ProcessSlot) override { return {}; }

    const events::BaseEvent* currentEvent = nullptr;
    bool processLevel = false;

private:
    std::shared_ptr<groups::INode> m_node;
};

// Typed reads through a provider's base of type N; nullopt when the provider has no value.
template <rules::EPropertyType N>
std::optional<typename rules::PropertyTypeView<N>::Type> read(rules::IPropertiesProvider& provider, unsigned index)
{
    rules::PropertyTypeView<N> view;
    // The cast is not checked at run time, so N has to be a type whose base the provider
    // implements.
    if (!static_cast<rules::IPropertiesProviderBase<N>&>(provider).getProperty(index, &view))
        return std::nullopt;
    return view.value;
}

// The rule value text converted as rule compilation does: generic conversion first, then the
// component's names.
template <rules::EPropertyType N>
std::optional<typename rules::PropertyTypeValue<N>::Type> convert(rules::IPropertiesProvider& provider, unsigned index,
                                                                  std::u16string_view text)
{
    auto& typed = static_cast<rules::IPropertiesProviderBase<N>&>(provider);
    rules::PropertyTypeValue<N> value;
    // Named values are tried only after the generic conversion has failed, so text that both would
    // accept gets the generic meaning.
    if (typed.parseValue(index, text, value, 3) || typed.parseNamedValue(index, text, value))
        return value.value;
    return std::nullopt;
}

// Rule compilation over the build's provider set through the condition parser.
class RuleSite
{
public:
    RuleSite()
    {
        for (const rules::PropertiesProviderFactory& factory : rules::builtInPropertiesProviderFactories())
            site.addProvider(factory());
    }

    // Compiles one expression element; the rendered error, empty when it compiled.
    std::string compile(const std::string& text, rules::ConditionId& id)
    {
        // The fragment holds the XML and must live until parse() has finished with its root.
        languagetest::Fragment fragment(text);
        // This check does not end the call; bad XML is reported here in addition to the parser's
        // own result.
        EXPECT_TRUE(fragment.ok) << text;
        utils::ErrorInfo error;
        if (rules::ExpressionParser::parse(site, fragment.root(), error, 0, 0, id))
            return {};
        return error.messages.render();
    }

    // Compiles a condition that must compile.
    rules::ConditionId condition(const std::string& text)
    {
        rules::ConditionId id = 0;
        // On an error the test goes on, with the id still 0 unless the parser has set it, so the
        // recorded failure is the only sign that the id is unusable.
        const std::string error = compile(text, id);
        EXPECT_EQ(error, "") << text;
        return id;
    }

    rules::ConditionValue evaluate(rules::ConditionId id, rules::IConditionEvaluationCtx& context)
    {
        // The value is taken out before the reset, which drops what the providers hold for this
        // event.
        const rules::ConditionValue value = site.table.at(id)->evaluate(context).value;
        resetProviders();
        return value;
    }

    rules::IPropertiesProvider& provider(std::u16string_view component)
    {
        rules::IPropertiesProvider* found = site.findPropertiesProvider(component);
        // ASSERT macros return without a value and cannot be used in a function with a result. The
        // component therefore has to be one that the site knows.
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // What the evaluator does after every event.
    void resetProviders()
    {
        for (const rules::PropertiesProviderFactory& factory : rules::builtInPropertiesProviderFactories())
        {
            // The factory's provider is a temporary that serves just to give the name; it lives
            // until the end of this statement, so the name stays valid during the lookup. The
            // provider that is reset is the site's own.
            rules::IPropertiesProvider* provider = site.findPropertiesProvider(factory()->componentName());
            // Clearing the flag along with the state makes the next evaluation bind to its own
            // event instead of reusing this one.
            provider->bound = false;
            provider->reset();
        }
    }

    languagetest::FakeSite site;
};

}  // namespace activitytest
