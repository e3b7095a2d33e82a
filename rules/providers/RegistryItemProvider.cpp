/*
 * Exposes the key and written value of a registry event as rule properties. A bind clears the old
 * pointers and sends a visitor to the event, which points the provider at the event's own fields;
 * the getProperty overloads then read through those pointers. The key pointer doubles as the sign
 * that an event is held, so each overload checks it first.
 */
#include "rules/providers/RegistryItemProvider.h"

#include <variant>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/PrefixedPath.h"
#include "events/model/RegistryEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/RegistryItemProviderSQLTranslator.h"

namespace rules
{

// Points the provider at the key and value of a registry event.
class RegistryItemProviderCapture final : public events::ConstVisitor
{
public:
    explicit RegistryItemProviderCapture(RegistryItemProvider& provider) : m_provider(provider) {}

    bool visitRegistryEvent(const events::RegistryEvent* event) override
    {
        m_provider.m_key = &event->registryKey.path;
        // A registry event without a value still binds: Key can be read, while the three value
        // properties report nothing.
        if (event->registryValue)
        {
            m_provider.m_valueSize = &event->registryValue->valueSize;
            // get_if gives null when the variant holds another alternative, so at most one of the
            // text and number pointers is set. The size is kept for either kind.
            m_provider.m_text = std::get_if<std::u16string>(&event->registryValue->value);
            m_provider.m_number = std::get_if<std::int64_t>(&event->registryValue->value);
        }
        return true;
    }

private:
    RegistryItemProvider& m_provider;
};

bool RegistryItemProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view)
{
    if (propertyIndex != Key || m_key == nullptr)
        return false;
    view->value.kind = m_key->kind;
    view->value.path = m_key->relativePath();
    return true;
}

bool RegistryItemProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view)
{
    if (m_key == nullptr)
        return false;
    if (propertyIndex == ValueLength && m_valueSize != nullptr)
    {
        view->value = *m_valueSize;
        return true;
    }
    if (propertyIndex == IntValue && m_number != nullptr)
    {
        // A negative number wraps round to the unsigned range: -1 is reported as
        // 18446744073709551615.
        view->value = static_cast<std::uint64_t>(*m_number);
        return true;
    }
    return false;
}

bool RegistryItemProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (propertyIndex != StringValue || m_key == nullptr || m_text == nullptr)
        return false;
    // Lower-cased once per bind and kept in the provider, because the returned view points into
    // this copy; "RunOnce" is seen as "runonce". The event's own text stays unchanged.
    if (!m_loweredText)
    {
        m_loweredText = *m_text;
        utils::toLowerInPlace(*m_loweredText);
    }
    view->value = *m_loweredText;
    return true;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
RegistryItemProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // The process scope is refused here just as bind refuses a context with a process level, so
    // the component has no meaning for processes in either form.
    if (context == nullptr || context->conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("RegistryItemProviderSQLTranslator can not provide statements for processes!");
    return std::make_unique<RegistryItemProviderSQLTranslator>(context);
}

bool RegistryItemProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    // Every bind looks again: the pointers are only good for the event they were taken from.
    m_key = nullptr;
    m_valueSize = nullptr;
    m_text = nullptr;
    m_number = nullptr;
    m_loweredText.reset();
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;
    RegistryItemProviderCapture capture(*this);
    (void)event->accept(capture);
    // Only the visitor's registry method sets the key, so any other kind of event ends as a failed
    // bind.
    return m_key != nullptr;
}

void RegistryItemProvider::reset()
{
    // Clearing the key alone disables every property, so the other pointers may stay set: they are
    // not read until a bind has renewed them.
    m_key = nullptr;
    m_loweredText.reset();
}

std::unique_ptr<IPropertiesProvider> createRegistryItemProvider()
{
    return std::make_unique<RegistryItemProvider>();
}

}  // namespace rules
