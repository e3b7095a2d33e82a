/*
 * Pins the JSON of detections, of their remediation data and short incident form, and of events,
 * and checks how a severity level is derived from a score. A default detection goes through a
 * Python script that lists its members in order and those that are null, while a filled one has to
 * equal a stored golden text. The smaller records are compared with text written out here.
 * Together they keep the member order and the choice between null and an empty value from changing
 * unnoticed.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/access/Exclusion.h"
#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/DetectionWriters.h"

namespace domain_writers_test
{

// The members of a detection in the order the console reads them, space-separated.
const std::string kAlarmMemberOrder =
    "uuid id type userType count priority severity severityScore creationTime triggerTime taskId "
    "taskName resolved resolutionType moduleRpReputation moduleRpPopularity moduleRpAge foreskScore "
    "ruleId ruleUuid ruleName ruleStatus ruleCloudId moduleId moduleName moduleSeenOn "
    "moduleFirstSeenLocally moduleLastExecutedLocally moduleStatus isInspected processId processModuleId "
    "processUuid systemProcessId processName processCommandLine processIntegrityLevel processPath "
    "userInfo processUser computerId computerUuid computerName computerParentGroupName "
    "computerLastConnected computerLastEvent supportsNetworkIsolation computerAgentVersion "
    "computerOsFamily computerOs computerStatus isComputerIsolated computerStatusScore threatType "
    "threatTypeStr threatName moduleSha1 moduleSha256 threatUri parentProcessId parentProcessPath "
    "childId childSystemProcessId childName childPath childUser childCommandLine childModuleId "
    "childModuleName childModuleSha1 childModuleSha256 processNote moduleNote alarmNote "
    "childModuleProcessSignerName childModuleProcessSignType childModuleFileDescription "
    "childModuleCloudVqReputation childModuleCloudVqPopularity blocked trigger handled actionDeferred "
    "description maliciousCauses benignCauses recommendedActions category event moduleSigner "
    "moduleSignatureType isModulePe isModuleMacho isModuleElf fileDescription "
    "historicalCloudVqReputation historicalCloudVqPopularity ipProtocolNumber firewallFlags srcIp "
    "srcPort dstIp dstPort blockedUrl referer srcMac dstMac arpMac alarmHistory alarmDescription "
    "scannerId isGlobal isSilent mitreFields blockedHash executedRuleActions signatureTypeOnAlarm "
    "signerNameOnAlarm tags tagsArray resolveTaskId changedBy isPrimary primaryId occurrenceCount "
    "resolvedOccurrences isModuleInPerformanceExcludedDirectory riskScoreIncreaseForProcess "
    "riskScoreIncreaseForParentProcess ";

// Comparing names instead of the whole text makes a failure readable: it shows which member is
// missing, moved or null.
TEST(DomainDetectionWritersTest, EveryMemberOfADetectionIsWrittenInOrderEvenWhenUnset)
{
    // The first line prints all keys in document order, which Python dictionaries keep, and the
    // second only those whose value is None. The space added at the end of the first matches the
    // one that ends kAlarmMemberOrder.
    const std::string names = "print(' '.join(doc.keys()) + ' ')\n"
                              "print(' '.join(k for k, v in doc.items() if v is None))";
    // Members of the order that are missing from the second list, such as ruleUuid or tags, have a
    // value other than null even in an empty detection. Making one of them optional, or the
    // reverse, therefore changes this list.
    EXPECT_EQ(pythonOnJson(compactJson([](utils::ISerializer& s) { web::serializeAlarm(s, da::Alarm{}); }), names),
              kAlarmMemberOrder +
                  "\ncreationTime triggerTime moduleRpReputation moduleRpPopularity foreskScore "
                  "moduleFirstSeenLocally moduleLastExecutedLocally processIntegrityLevel computerLastConnected "
                  "computerLastEvent moduleSha1 moduleSha256 childModuleSha1 childModuleSha256 "
                  "childModuleProcessSignerName childModuleProcessSignType childModuleFileDescription "
                  "childModuleCloudVqReputation childModuleCloudVqPopularity category moduleSigner "
                  "moduleSignatureType fileDescription historicalCloudVqReputation historicalCloudVqPopularity "
                  "srcMac dstMac arpMac alarmHistory scannerId blockedHash signatureTypeOnAlarm signerNameOnAlarm "
                  "riskScoreIncreaseForProcess riskScoreIncreaseForParentProcess\n");
}

TEST(DomainDetectionWritersTest, AFilledDetectionMatchesItsGoldenText)
{
    const auto text = compactJson([](utils::ISerializer& s) { web::serializeAlarm(s, sampleAlarm()); });
    // The golden text already covers the fragments below. They repeat its edge cases so that these
    // stay in force when the golden text is replaced. One is dstPort with 4000000000, which is
    // above the largest signed 32-bit value, 2147483647, and would turn negative if it were
    // written as one.
    EXPECT_EQ(text, goldenText("alarm"));
    // The module has no digests while its child module has both; the notes are always empty.
    for (const char* fragment :
         {R"("moduleSha1": null,"moduleSha256": null,)",
          R"("childModuleSha1": "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3",)",
          R"("processNote": "","moduleNote": "","alarmNote": "",)", R"("srcPort": 65535,)", R"("dstPort": 4000000000,)",
          R"("ruleCloudId": {"uuid": "11111111-2222-3333-4444-555555555555","definitionUuid": null},)"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
}

// A remediation record holds two processes of the same shape, the current one and its parent, and
// an event. Each is written in full even when nearly all of it is unset.
TEST(DomainDetectionWritersTest, RemediationAndTheShortDetectionOfAnIncident)
{
    da::RemediationInfo info;
    info.alarmId = 4;
    info.computerId = 2;
    info.computerName = "pc";
    info.computerOsFamily = machine_data::OsFamily::Linux;
    // The name is held as UTF-16 and has to come out as UTF-8, so it contains two letters outside
    // ASCII.
    info.maliciousProcess = u"z\u00f3\u0142w.exe";
    info.current.processId = 10;
    info.current.moduleSha256 = std::array<std::uint8_t, 32>{};  // all zero: no digest
    info.current.moduleRpReputation = 7;
    // Twenty bytes counting up from 1, which gives the text 0102 and so on up to 14, the
    // hexadecimal form of 20.
    info.parent.moduleSha1 = digestOf<20>(1);
    // The part that is equal for both processes, as each of them leaves these fields at their
    // defaults. Only the process id before it and the digests, reputation and signature type after
    // it are spelled out separately.
    const std::string process =
        R"("systemProcessId": 0,"processName": "","moduleId": 0,"moduleName": "","moduleStatus": 0,)";
    // The event is never filled in above, yet it is written as an object with default values and
    // not as null; only its timestamp is null.
    const std::string event = R"({"id": 0,"timestamp": null,"processId": 0,"systemProcessId": 0,)"
                              R"("processName": "","process": "","operation": 0,"arguments": []})";
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeRemediationInfo(s, info); }),
              R"({"alarmId": 4,"computerId": 2,"computerName": "pc","computerStatus": 0,"computerOsFamily": 2,)"
              R"("supportsNetworkIsolation": false,"maliciousProcess": ")" +
                  std::string("z\u00f3\u0142w.exe") + R"(","current": {"processId": 10,)" + process +
                  R"("moduleSha1": null,"moduleSha256": null,"moduleRpReputation": 7,"moduleSignatureType": null},)"
                  R"("parent": {"processId": 0,)" +
                  process +
                  R"("moduleSha1": "0102030405060708090A0B0C0D0E0F1011121314","moduleSha256": null,)"
                  R"("moduleRpReputation": null,"moduleSignatureType": null},"event": )" +
                  event + "}");

    // The fields are set by position: severity 2, score 55, id 9, user type 1. The text follows
    // the same order, so the id comes third and not first as in the other records.
    da::IncidentAlarm alarm{2, 55, 9, 1, "Seen", {{"T1", "One"}}};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeIncidentAlarm(s, alarm); }),
              R"({"severity": 2,"severityScore": 55,"id": 9,"userType": 1,"alarmDescription": "Seen",)"
              R"("mitreFields": [{"id": "T1","name": "One"}]})");
}

// An argument is one of three kinds. Plain text is written as a bare string, while a process or a
// module becomes an object with a label and the id it refers to.
TEST(DomainDetectionWritersTest, AnEventWritesItsArgumentsOfEveryKind)
{
    da::EventSummary event;
    // Larger than 32 bits can hold, like the ids of a long-lived event table can be; the text
    // below needs all its digits.
    event.id = 9000000000;
    event.timestamp = utcTime(2024, 2, 29, 23, 0, 1);
    event.processId = 3;
    event.systemProcessId = 4;
    event.processName = "cmd.exe";
    event.process = "cmd.exe (4)";
    event.operation = 12;
    // The module's three flags differ on purpose, true, false and true, so that exchanging the
    // email flag with a neighbour changes the text. Its name is the last field here but comes
    // first in the JSON, as the label.
    event.arguments = {std::string("wrote \"x\""), events::ProcessArgument{"p (1)", 5},
                       events::ModuleArgument{6, true, false, true, "m.dll"}};
    // Some pieces use the delimiter x, because they contain a closing parenthesis followed by a
    // quote, as in "cmd.exe (4)", which would end a plain raw string too early.
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeEventSummary(s, event); }),
              R"({"id": 9000000000,"timestamp": "2024-02-29T23:00:01Z","processId": 3,"systemProcessId": 4,)"
              R"x("processName": "cmd.exe","process": "cmd.exe (4)","operation": 12,"arguments": ["wrote \"x\"",)x"
              R"x({"label": "p (1)","processId": 5},{"label": "m.dll","moduleId": 6,"hasUrlOrigin": true,)x"
              R"("hasEmailOrigin": false,"hasRdpclipOrigin": true}]})");
}

// Scores from 1 to 39 give level 1, from 40 to 69 level 2 and from 70 to 100 level 3. Anything
// outside 1 to 100 gives level 0.
TEST(DomainDetectionWritersTest, TheSeverityLevelFollowsTheScore)
{
    // The pairs sit on both sides of each limit, for example 39 with level 1 and 40 with level 2,
    // so a limit moved by one fails.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0},  {-5, 0}, {101, 0}, {1, 1},  {39, 1},
                                                           {40, 2}, {69, 2}, {70, 3},  {100, 3}};
    for (const auto& [score, level] : cases)
    {
        da::ExclusionRuleSummary record;
        web::setSeverityFromScore(record, score);
        // The score is stored as it was given, even when it is out of range: -5 stays -5, and only
        // the level falls to 0.
        EXPECT_EQ(record.severityScore, score);
        EXPECT_EQ(record.severity, level) << score;
    }
}

}  // namespace domain_writers_test
