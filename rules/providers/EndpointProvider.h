#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"
#include "rules/providers/ProviderTextCache.h"

namespace rules
{

// The component "Endpoint": the detections that the security product on the agent reports as alarm
// events (malware, exploit, firewall, blocked address, crypto-blocker, rule-activated). Bound once
// per event; the threat name is read lower-cased, through the text cache.
class EndpointProvider final : public PropertiesProviderCRT<EndpointProvider>
{
public:
    enum Property : unsigned
    {
        ThreatName = 0,
        Severity = 1,
        DetectionType = 2,
        ThreatType = 3,
        ThreatHandled = 4,
        Scanner = 5,
        ScannerObjectType = 6,
    };

    static constexpr std::u16string_view kComponentName = u"Endpoint";
    static constexpr std::array<PropertyDescriptor, 7> kProperties{{
        {ThreatName, u"ThreatName", PT_String},
        {Severity, u"Severity", PT_Integer},
        {DetectionType, u"DetectionType", PT_Integer},
        {ThreatType, u"ThreatType", PT_Integer},
        {ThreatHandled, u"ThreatHandled", PT_Bool},
        {Scanner, u"Scanner", PT_Integer},
        {ScannerObjectType, u"ScannerObjectType", PT_Integer},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;
    // Severity words, alarm type names, threat kinds, scanner module names, scanned object kinds.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

    // The band of an alarm's severity score: 1 for 1-39, 2 for 40-69, 3 for 70-100, else 0.
    static std::int64_t severityBand(std::int64_t score) noexcept;

private:
    class Capture;

    bool m_bound = false;
    std::int64_t m_severity = 0;
    std::int64_t m_detectionType = 0;
    std::optional<std::int64_t> m_threatType;
    std::optional<std::uint32_t> m_scanner;
    std::optional<std::uint32_t> m_scannerObjectType;
    bool m_threatHandled = false;
    std::u16string_view m_threatName;  // held by the bound event
    ProviderTextCache<1> m_texts;
};

std::unique_ptr<IPropertiesProvider> createEndpointProvider();

}  // namespace rules
