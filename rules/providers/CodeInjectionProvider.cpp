/*
 * Keeps the technique number of a captured injection and reports it as an integer property. Rules
 * may write the technique by name, which `parseNamedValue` turns into the same kind of number.
 */
#include "rules/providers/CodeInjectionProvider.h"

#include "events/model/CodeInjectionEvent.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{

void CodeInjectionProvider::capture(const events::CodeInjectionEvent& injection)
{
    m_value = injection.codeInjectionType;
}

bool CodeInjectionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!bound() || propertyIndex != CodeInjectionType)
        return false;
    view->value = m_value;
    return true;
}

bool CodeInjectionProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != CodeInjectionType)
        return false;
    // The numbers must agree with those the event carries: "SetThreadContext" in a rule becomes 1
    // and matches an event whose `codeInjectionType` is 1.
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
