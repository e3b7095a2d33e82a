#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace events
{
class PrefixedPath;
}  // namespace events

namespace rules
{

// The component "RegistryItem": the key of a registry operation and the length, text or number of
// the value written. It points into the event under evaluation and is reset after it; the one copy
// it makes is the text value in lower case, made on first request, because rule values are
// compared in lower case.
class RegistryItemProvider : public PropertiesProviderCRT<RegistryItemProvider>
{
public:
    enum Property : unsigned
    {
        Key = 0,
        ValueLength = 1,
        StringValue = 2,
        IntValue = 3,
    };

    static constexpr std::u16string_view kComponentName = u"RegistryItem";
    static constexpr std::array<PropertyDescriptor, 4> kProperties{{
        {Key, u"Key", PT_Path},
        {ValueLength, u"ValueLength", PT_UnsignedInteger},
        {StringValue, u"StringValue", PT_String},
        {IntValue, u"IntValue", PT_UnsignedInteger},
    }};
    static constexpr std::array<EOperationType, 4> kAllowedOperationTypes{
        EOperationType::RegSetValue,
        EOperationType::RegDeleteKey,
        EOperationType::RegDeleteValue,
        EOperationType::RegRenameKey,
    };

    RegistryItemProvider() = default;
    RegistryItemProvider(const RegistryItemProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

private:
    friend class RegistryItemProviderCapture;

    const events::PrefixedPath* m_key = nullptr;
    const std::uint32_t* m_valueSize = nullptr;
    const std::u16string* m_text = nullptr;
    const std::int64_t* m_number = nullptr;
    // m_text lower-cased; made on the first request after a bind.
    std::optional<std::u16string> m_loweredText;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createRegistryItemProvider();

}  // namespace rules
