/*
 * Makes the detections reported by alarm events readable to rule conditions. bind sends the event
 * to Capture, a visitor that writes straight into the provider's private fields, and the
 * getProperty overloads then answer from those fields. A field that an alarm kind does not supply
 * keeps what reset left in it. parseNamedValue serves the other side of a comparison: it turns the
 * words used in rules into numbers of the kind Capture stores. A bound provider ignores further
 * binds, so reset must run before the next event.
 */
#include "rules/providers/EndpointProvider.h"

#include <string>

#include "common/utils/TextConversion.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/TriggeredAlarmContext.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/EndpointScannerNames.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{

namespace endpoint_provider_detail
{

// These numbers must agree with severityBand: a score of 55 falls in band 2, which a rule calls
// Warning.
constexpr NamedIntegerValue kSeverities[] = {{u"Information", 1}, {u"Warning", 2}, {u"Threat", 3}};
constexpr NamedIntegerValue kThreatTypes[] = {{u"Malware", 1},      {u"Nearmiss", 2},    {u"PUA", 3},
                                              {u"DangerousApp", 4}, {u"BlockedFile", 5}, {u"UnsafeApp", 7}};
constexpr NamedIntegerValue kScannerObjectTypes[] = {{u"None", 0},  {u"Packed", 1}, {u"SFX", 2},
                                                     {u"Email", 3}, {u"Script", 4}, {u"URL", 5}};
// findAlarmType tries the types 0 to 8; a type numbered 9 or higher has no name in rules unless
// this count grows.
constexpr std::int32_t kAlarmTypeCount = 9;
// In kThreatTypes 4 is also DangerousApp and 1 is also Malware, so those words in a rule give the
// same numbers as these constants.
constexpr std::int64_t kExploitThreatType = 4;
constexpr std::int64_t kCryptoBlockerThreatType = 1;
constexpr std::uint32_t kFirewallHandledFlag = 4;

// The alarm type names are the ones the system writes for alarm types everywhere.
bool findAlarmType(std::u16string_view text, std::int64_t& value)
{
    // The alarm type names are compared as narrow text, so the rule's word is converted once,
    // ahead of the loop.
    const std::string utf8 = utils::toUtf8(text);
    for (std::int32_t type = 0; type < kAlarmTypeCount; ++type)
    {
        if (utils::equalsIgnoringAsciiCase(utf8, events::alarmTypeName(static_cast<events::AlarmType>(type))))
        {
            value = type;
            return true;
        }
    }
    return false;
}

}  // namespace endpoint_provider_detail

class EndpointProvider::Capture final : public events::ConstVisitor
{
public:
    explicit Capture(EndpointProvider& owner) : m_owner(owner) {}

    // The answer for event kinds without a method of their own here; false keeps bind from marking
    // the provider as bound.
    bool visitDefault(const events::BaseEvent*) override { return false; }

    bool visitMalwareAlarmEvent(const events::MalwareAlarmEvent* alarm) override
    {
        common(*alarm);
        m_owner.m_threatName = alarm->malwareName;
        // Any scanner action other than 0 counts as handled.
        m_owner.m_threatHandled = static_cast<std::int32_t>(alarm->scannerAction) != 0;
        m_owner.m_threatType = static_cast<std::int32_t>(alarm->malwareType);
        m_owner.m_scanner = alarm->scannerId;
        m_owner.m_scannerObjectType = alarm->scannerObjectType;
        return true;
    }
    bool visitExploitDetectedAlarmEvent(const events::ExploitDetectedAlarmEvent* alarm) override
    {
        common(*alarm);
        // Set without looking at the alarm: an exploit alarm counts as handled and has a fixed
        // threat type. Its threat name stays empty.
        m_owner.m_threatHandled = true;
        m_owner.m_threatType = endpoint_provider_detail::kExploitThreatType;
        return true;
    }
    bool visitFirewallDetectionAlarmEvent(const events::FirewallDetectionAlarmEvent* alarm) override
    {
        common(*alarm);
        // The name is optional in this alarm; without one, m_threatName keeps the empty view that
        // reset left.
        if (alarm->threatName)
            m_owner.m_threatName = *alarm->threatName;
        // Tests a single bit, whatever else is set: flags of 6 contain it, flags of 3 do not.
        m_owner.m_threatHandled = (alarm->flags & endpoint_provider_detail::kFirewallHandledFlag) != 0;
        m_owner.m_threatType = static_cast<std::int64_t>(alarm->eventID);
        return true;
    }
    bool visitBlockedAddressAlarmEvent(const events::BlockedAddressAlarmEvent* alarm) override
    {
        // This alarm supplies only severity and detection type. The threat type stays unset, so
        // reading it returns false.
        common(*alarm);
        return true;
    }
    bool visitCryptoBlockerDetectionAlarmEvent(const events::CryptoBlockerDetectionAlarmEvent* alarm) override
    {
        common(*alarm);
        m_owner.m_threatName = alarm->threatName;
        m_owner.m_threatType = endpoint_provider_detail::kCryptoBlockerThreatType;
        m_owner.m_threatHandled = true;
        return true;
    }
    bool visitRuleActivatedAlarmEvent(const events::RuleActivatedAlarmEvent*) override { return true; }

private:
    void common(const events::TriggeredAlarmContext& alarm)
    {
        m_owner.m_severity = severityBand(alarm.severityScore);
        m_owner.m_detectionType = static_cast<std::int32_t>(alarm.alarmType);
    }

    EndpointProvider& m_owner;
};

std::int64_t EndpointProvider::severityBand(std::int64_t score) noexcept
{
    // Both ends of a band belong to it: 39 gives 1 while 40 gives 2, and 69 gives 2 while 70 gives
    // 3. Zero, negative scores and scores above 100 fall through to 0, which has no word in
    // kSeverities.
    if (score >= 1 && score <= 39)
        return 1;
    if (score >= 40 && score <= 69)
        return 2;
    if (score >= 70 && score <= 100)
        return 3;
    return 0;
}

bool EndpointProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound || propertyIndex != ThreatName)
        return false;
    // The lambda supplies the name as a copy of the event's text; for an alarm without a name that
    // is an empty string.
    const auto text = m_texts.lookup(
        ThreatName, [this] { return std::optional<std::u16string>(std::u16string(m_threatName)); }, false);
    if (!text)
        return false;
    view->value = *text;
    return true;
}

bool EndpointProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case Severity:
        view->value = m_severity;
        return true;
    case DetectionType:
        view->value = m_detectionType;
        return true;
    case ThreatType:
        // False says that the alarm gave no threat type. Returning 0 instead would offer a value
        // that a condition could match.
        if (!m_threatType)
            return false;
        view->value = *m_threatType;
        return true;
    case Scanner:
        if (!m_scanner)
            return false;
        view->value = *m_scanner;
        return true;
    case ScannerObjectType:
        if (!m_scannerObjectType)
            return false;
        view->value = *m_scannerObjectType;
        return true;
    default:
        return false;
    }
}

bool EndpointProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (!m_bound || propertyIndex != ThreatHandled)
        return false;
    view->value = m_threatHandled;
    return true;
}

bool EndpointProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                       PropertyTypeValue<PT_Integer>& value)
{
    switch (propertyIndex)
    {
    case Severity:
        return lookupNamedInteger(endpoint_provider_detail::kSeverities, text, value.value);
    case DetectionType:
        return endpoint_provider_detail::findAlarmType(text, value.value);
    case ThreatType:
        return lookupNamedInteger(endpoint_provider_detail::kThreatTypes, text, value.value);
    case Scanner:
        // Scanner words have a table of their own, in which each module goes by two names.
        return findEndpointScannerCode(text, value.value);
    case ScannerObjectType:
        return lookupNamedInteger(endpoint_provider_detail::kScannerObjectTypes, text, value.value);
    default:
        return false;
    }
}

bool EndpointProvider::bind(IConditionEvaluationCtx& context)
{
    // The event is read once. Without a reset in between, a second event would be answered with
    // the values of the first.
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;
    Capture capture(*this);
    if (event->accept(capture))
    {
        // Cleared before the provider counts as bound, so that a text cached for an earlier event
        // is not returned for this one.
        m_texts.clear();
        m_bound = true;
    }
    return m_bound;
}

void EndpointProvider::reset()
{
    m_bound = false;
    m_severity = 0;
    m_detectionType = 0;
    m_threatType.reset();
    m_scanner.reset();
    m_scannerObjectType.reset();
    m_threatHandled = false;
    // The view points into the event's text, so it is dropped here and must not be read after the
    // event is gone.
    m_threatName = {};
    m_texts.clear();
}

std::unique_ptr<IPropertiesProvider> createEndpointProvider()
{
    return std::make_unique<EndpointProvider>();
}

}  // namespace rules
