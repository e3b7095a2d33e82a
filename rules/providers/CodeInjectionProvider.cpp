#include "rules/providers/CodeInjectionProvider.h"

#include "events/model/CodeInjectionEvent.h"
#include "events/model/ConstVisitor.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{
namespace code_injection_provider_detail
{

class CodeInjectionVisitor final : public events::ConstVisitor
{
public:
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override
    {
        injection = event;
        return true;
    }

    const events::CodeInjectionEvent* injection = nullptr;
};

}  // namespace code_injection_provider_detail

bool CodeInjectionProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    if (m_bound)
        return true;
    code_injection_provider_detail::CodeInjectionVisitor visitor;
    const events::BaseEvent* event = context.event();
    if (event == nullptr || !event->accept(visitor) || visitor.injection == nullptr)
        return false;
    m_value = visitor.injection->codeInjectionType;
    m_bound = true;
    return true;
}

void CodeInjectionProvider::reset()
{
    m_bound = false;
}

bool CodeInjectionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != CodeInjectionType)
        return false;
    view->value = m_value;
    return true;
}

bool CodeInjectionProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != CodeInjectionType)
        return false;
    static constexpr NamedIntegerValue kNames[] = {
        {u"CreateRemoteThread", 0},
        {u"SetThreadContext", 1},
        {u"ApcQueue", 2},
    };
    return lookupNamedInteger(kNames, text, value.value);
}

std::unique_ptr<IPropertiesProvider> createCodeInjectionProvider()
{
    return std::make_unique<CodeInjectionProvider>();
}

}  // namespace rules
