#pragma once

#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "SentivarDetection": the alarm that another rule raised, so that a rule can react
// to a detection (its severity class, the raising rule's name, category and GUID). Binds only on a
// rule alarm, in any scope, and keeps what it captured for the rest of the event.
class SentivarDetectionProvider final : public PropertiesProviderCRT<SentivarDetectionProvider>
{
public:
    enum Property : unsigned
    {
        RuleSeverity = 0,
        RuleName = 1,
        RuleCategory = 2,
        RuleGuid = 3,
    };

    static constexpr std::u16string_view kComponentName = u"SentivarDetection";
    static constexpr std::array<PropertyDescriptor, 4> kProperties{{
        {RuleSeverity, u"RuleSeverity", PT_Integer},
        {RuleName, u"RuleName", PT_String},
        {RuleCategory, u"RuleCategory", PT_String},
        {RuleGuid, u"RuleGuid", PT_Uuid},
    }};

    SentivarDetectionProvider() = default;
    SentivarDetectionProvider(const SentivarDetectionProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Uuid>* view) override;
    // "Information" 1, "Warning" 2, "Threat" 3, ignoring case.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    // 1 for a severity of 1 to 39, 2 for 40 to 69, 3 for 70 to 100, 0 outside 1 to 100.
    static std::int64_t severityClass(std::int32_t severity) noexcept;

private:
    bool m_bound = false;
    std::int64_t m_severityClass = 0;
    std::u16string m_ruleName;      // lower-cased
    std::u16string m_ruleCategory;  // lower-cased
    boost::uuids::uuid m_ruleGuid{};
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createSentivarDetectionProvider();

}  // namespace rules
