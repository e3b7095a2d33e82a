#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "CodeInjectionInfo": the technique of a code injection. Only the operation itself
// has one: a condition in a process scope is refused.
class CodeInjectionProvider final : public SingleEventProvider<CodeInjectionProvider, events::CodeInjectionEvent>
{
public:
    enum Property : unsigned
    {
        CodeInjectionType = 0,
    };

    static constexpr std::u16string_view kComponentName = u"CodeInjectionInfo";
    static constexpr std::array<PropertyDescriptor, 1> kProperties{{
        {CodeInjectionType, u"CodeInjectionType", PT_Integer},
    }};

    CodeInjectionProvider() = default;
    CodeInjectionProvider(const CodeInjectionProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    void capture(const events::CodeInjectionEvent& injection);

private:
    std::int32_t m_value = -1;  // -1 until the first capture
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createCodeInjectionProvider();

}  // namespace rules
