#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "FileAttribute": the attribute bits an attribute change sets. It always binds; for
// any other event, and in a process scope, the value is 0, which a condition may match.
class FileAttributeProvider final : public PropertiesProviderCRT<FileAttributeProvider>
{
public:
    enum Property : unsigned
    {
        Attribute = 0,
    };

    static constexpr std::u16string_view kComponentName = u"FileAttribute";
    static constexpr std::array<PropertyDescriptor, 1> kProperties{{
        {Attribute, u"Attribute", PT_Integer},
    }};

    FileAttributeProvider() = default;
    FileAttributeProvider(const FileAttributeProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    // "SUID" 1, "SGID" 2, "Sticky" 4, "Immutable" 8, "AppendOnly" 16, "Undeletable" 32, "Executable" 64.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

private:
    std::uint64_t m_attribute = 0;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createFileAttributeProvider();

}  // namespace rules
