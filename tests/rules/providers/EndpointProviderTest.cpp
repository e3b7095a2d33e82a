// The component of the agents' own detections, read from real alarm events.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ActivityProviderTesting.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/providers/EndpointProvider.h"
#include "rules/providers/EndpointScannerNames.h"

namespace endpointprovidertest
{

using activitytest::EventContext;
using activitytest::read;
using rules::ConditionValue;
using P = rules::EndpointProvider;

// Every value of one bound event; nullopt for an absent value.
struct EndpointValues
{
    // An alarm without a name gives an empty string here, not nullopt, as the exploit case below
    // shows.
    std::optional<std::u16string> threatName;
    std::optional<std::int64_t> severity;
    std::optional<std::int64_t> detectionType;
    std::optional<std::int64_t> threatType;
    std::optional<bool> threatHandled;
    std::optional<std::int64_t> scanner;
    std::optional<std::int64_t> scannerObjectType;

    // Two empty optionals compare equal, but an empty one differs from 0 or false, so the
    // comparison tells an absent value from a zero one.
    bool operator==(const EndpointValues&) const = default;
};

// Binds a new provider for each call, so no captured event carries over. An empty result means
// that bind refused the event, which differs from an event that binds but has few values.
std::optional<EndpointValues> valuesOf(const events::BaseEvent& event)
{
    rules::EndpointProvider provider;
    EventContext context(&event, true);  // the process level does not matter to this component
    if (!provider.bind(context))
        return std::nullopt;
    // The name is copied out of its view because the provider is local and is gone when the
    // function returns.
    std::optional<std::u16string> name;
    if (auto view = read<rules::PT_String>(provider, P::ThreatName))
        name = std::u16string(*view);
    // The values are matched to the members by position. Several neighbours have the same type, so
    // a swapped pair would still compile; keep this order and that of the struct in step.
    return EndpointValues{name,
                          read<rules::PT_Integer>(provider, P::Severity),
                          read<rules::PT_Integer>(provider, P::DetectionType),
                          read<rules::PT_Integer>(provider, P::ThreatType),
                          read<rules::PT_Bool>(provider, P::ThreatHandled),
                          read<rules::PT_Integer>(provider, P::Scanner),
                          read<rules::PT_Integer>(provider, P::ScannerObjectType)};
}

// One event per alarm class, plus a second firewall event and a rename event that is no alarm. The
// severity scores fall into different bands, so the expected severities also exercise the mapping:
// 85 gives 3, 55 gives 2, 39 gives 1 and 101 gives 0.
TEST(EndpointProviderTest, EachAlarmClassGivesItsValues)
{
    events::MalwareAlarmEvent malware(nullptr, utils::TimePoint{});
    malware.severityScore = 85;
    malware.alarmType = events::AlarmType::MalwareFoundOnDisk;
    malware.malwareName = u"Win32/Agent.ABC Trojan";
    malware.scannerAction = static_cast<vq::ScannerAction>(2);
    malware.malwareType = static_cast<vq::ScannerDetectedType>(3);
    malware.scannerId = 4000000000u;  // widened without sign
    malware.scannerObjectType = 1;

    events::ExploitDetectedAlarmEvent exploit(nullptr, utils::TimePoint{});
    exploit.severityScore = 55;
    exploit.alarmType = events::AlarmType::ExploitDetected;

    events::FirewallDetectionAlarmEvent firewallHandled(nullptr, utils::TimePoint{});
    firewallHandled.severityScore = 39;
    firewallHandled.alarmType = events::AlarmType::FirewallDetection;
    firewallHandled.flags = 0x5;
    // Larger than a signed 32-bit integer can hold, and expected back unchanged as the threat
    // type.
    firewallHandled.eventID = 3000000000u;
    firewallHandled.threatName = u"Port Scan";
    // The copy keeps score, alarm type and event id, so only the flags and the name can change the
    // result. Both flag values have the lowest bit set; 0x5 is read as handled and 0x3 as not
    // handled.
    events::FirewallDetectionAlarmEvent firewallUnnamed(firewallHandled);
    firewallUnnamed.flags = 0x3;
    firewallUnnamed.threatName.reset();

    events::BlockedAddressAlarmEvent blocked(nullptr, utils::TimePoint{});
    // One above the highest score that has a band, so the severity falls back to 0.
    blocked.severityScore = 101;
    blocked.alarmType = events::AlarmType::BlockedAddress;

    events::CryptoBlockerDetectionAlarmEvent crypto(nullptr, utils::TimePoint{});
    crypto.severityScore = 85;
    crypto.alarmType = events::AlarmType::CryptoBlockerDetection;
    crypto.threatName = u"Ransom.Shield";

    events::RuleActivatedAlarmEvent ruleAlarm(nullptr, utils::TimePoint{});
    // The score 70 would give band 3 if it were used; the expected severity 0 shows that it is not
    // read for this class.
    ruleAlarm.severityScore = 70;
    ruleAlarm.alarmType = events::AlarmType::RuleActivated;

    events::FileRenameEvent rename(nullptr, utils::TimePoint{});

    EXPECT_EQ(valuesOf(malware), (EndpointValues{u"win32/agent.abc trojan", 3, 2, 3, true, 4000000000LL, 1}));
    // The event sets only a score and an alarm type, so the threat type 4 and the handled state
    // come from the provider's treatment of the class. The scanner values stay absent, as they do
    // for the other classes here except malware.
    EXPECT_EQ(valuesOf(exploit), (EndpointValues{u"", 2, 4, 4, true, std::nullopt, std::nullopt}));
    EXPECT_EQ(valuesOf(firewallHandled), (EndpointValues{u"port scan", 1, 5, 3000000000LL, true, {}, {}}));
    EXPECT_EQ(valuesOf(firewallUnnamed), (EndpointValues{u"", 1, 5, 3000000000LL, false, {}, {}}));
    EXPECT_EQ(valuesOf(blocked), (EndpointValues{u"", 0, 7, std::nullopt, false, {}, {}}));
    EXPECT_EQ(valuesOf(crypto), (EndpointValues{u"ransom.shield", 3, 8, 1, true, {}, {}}));
    // Rule-activated alarms bind without values of their own.
    EXPECT_EQ(valuesOf(ruleAlarm), (EndpointValues{u"", 0, 0, std::nullopt, false, {}, {}}));
    EXPECT_EQ(valuesOf(rename), std::nullopt);
}

// Scores 1 to 39 form band 1, 40 to 69 band 2 and 70 to 100 band 3. Zero, negative scores and
// scores above 100 all give band 0, so a score that is too high does not count as severe.
TEST(EndpointProviderTest, SeverityBandsAtTheirEdges)
{
    const struct
    {
        std::int64_t score;
        std::int64_t band;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {39, 1}, {40, 2}, {69, 2}, {70, 3}, {100, 3}, {101, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(rules::EndpointProvider::severityBand(c.score), c.band) << c.score;
}

// The context is switched to the second event before the repeated bind. That bind succeeds but
// keeps the first name; only after reset does a read give nothing and the next bind take the
// second event.
TEST(EndpointProviderTest, BindsOncePerEventAndForgetsOnReset)
{
    events::MalwareAlarmEvent first(nullptr, utils::TimePoint{});
    first.malwareName = u"First";
    events::MalwareAlarmEvent second(nullptr, utils::TimePoint{});
    second.malwareName = u"Second";
    rules::EndpointProvider provider;
    EventContext context(&first);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_String>(provider, P::ThreatName), u"first");
    context.currentEvent = &second;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_String>(provider, P::ThreatName), u"first") << "bound until reset";
    provider.reset();
    EXPECT_FALSE(read<rules::PT_Integer>(provider, P::Severity));
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_String>(provider, P::ThreatName), u"second");
}

// Covers the step from the text in a rule to a number, then conditions that use it. The
// conversions run on a provider that was never bound, so they depend on the property and the text
// and not on an event.
TEST(EndpointProviderTest, SymbolicValuesAndConditions)
{
    rules::EndpointProvider provider;
    // An empty value means that the text is refused for that property, while 0, as for
    // UnknownAlarm, is a valid result. Case does not matter, a plain number such as 6 is accepted
    // for the threat type, and a scanner can be given by a long or a short name:
    // OnAccessFileScanner and oafs both give 1. Names belong to one property, so Information means
    // nothing for ThreatName.
    const struct
    {
        unsigned property;
        const char16_t* text;
        std::optional<std::int64_t> value;
    } names[] = {
        {P::Severity, u"information", 1},
        {P::Severity, u"WARNING", 2},
        {P::Severity, u"Critical", std::nullopt},
        {P::ThreatType, u"blockedfile", 5},
        {P::ThreatType, u"6", 6},
        {P::ThreatType, u"pua", 3},
        {P::DetectionType, u"cryptoblockerdetection", 8},
        {P::DetectionType, u"UnknownAlarm", 0},
        {P::DetectionType, u"Malware", std::nullopt},
        {P::ScannerObjectType, u"sfx", 2},
        {P::Scanner, u"OnAccessFileScanner", 1},
        {P::Scanner, u"oafs", 1},
        {P::Scanner, u"WEBP", 610},
        {P::Scanner, u"NoSuchScanner", std::nullopt},
        {P::ThreatName, u"Information", std::nullopt},
    };
    for (const auto& entry : names)
        EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, entry.property, entry.text), entry.value)
            << entry.property;
    // Pins the size of the scanner name table, so adding or removing a name has to be matched by a
    // change here.
    EXPECT_EQ(rules::endpointScannerNameCount(), 140u);

    activitytest::RuleSite site;
    rules::ConditionId refused = 0;
    EXPECT_EQ(site.compile("<process><condition component='Endpoint' property='Severity' condition='is' "
                           "value='Critical'/></process>",
                           refused),
              "\"Critical\" is not a valid value for the property Severity");
    // The score 90 set below falls into band 3, the band this condition matches under the name
    // Threat.
    const rules::ConditionId threat = site.condition(
        "<process><condition component='Endpoint' property='Severity' condition='is' value='Threat'/></process>");
    // The provider gives the name in lower case, so this mixed-case value matches only because the
    // comparison does not depend on the case used in the rule.
    const rules::ConditionId name = site.condition(
        "<process><condition component='Endpoint' property='ThreatName' condition='contains' value='Agent.ABC'/>"
        "</process>");
    events::MalwareAlarmEvent malware(nullptr, utils::TimePoint{});
    malware.severityScore = 90;
    malware.malwareName = u"Win32/Agent.ABC";
    EventContext context(&malware);
    EXPECT_EQ(site.evaluate(threat, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(name, context), ConditionValue::True);
    events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    EventContext other(&rename);
    // A rename event gives the component nothing to bind, so the condition is undecided rather
    // than False.
    EXPECT_EQ(site.evaluate(threat, other), ConditionValue::Unknown);
}

}  // namespace endpointprovidertest
