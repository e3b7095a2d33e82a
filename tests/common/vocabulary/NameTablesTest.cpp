#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/detections/DetectionVocabulary.h"
#include "common/vocabulary/incidents/IncidentVocabulary.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every expected row converts both ways, the table holds exactly these rows in this order, and each
// listed stray value or name has no conversion.
template <typename Table>
void expectTable(const Table& table, const std::vector<std::pair<int, std::string>>& expected,
                 const std::vector<int>& valuesWithoutName, const std::vector<std::string>& namesWithoutValue)
{
    using E = std::remove_cvref_t<decltype(table.rows()[0].first)>;
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& [value, name] = expected[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(static_cast<int>(table.rows()[i].first), value) << "row order";
        EXPECT_EQ(table.rows()[i].second, name) << "row order";
        EXPECT_EQ(table.nameOf(static_cast<E>(value)), std::optional<std::string_view>(name));
        EXPECT_EQ(table.valueOf(name), std::optional<E>(static_cast<E>(value)));
    }
    for (int value : valuesWithoutName)
        EXPECT_FALSE(table.nameOf(static_cast<E>(value)).has_value()) << value;
    for (const auto& name : namesWithoutValue)
        EXPECT_FALSE(table.valueOf(name).has_value()) << name;
}

TEST(NameTablesTest, ActionHistoryOperation)
{
    expectTable(ah::actionHistoryOperationNames,
                {{0, "Comment"},
                 {1, "Created"},
                 {2, "Modified"},
                 {3, "Deleted"},
                 {4, "Enabled"},
                 {5, "Disabled"},
                 {10, "Unresolved"},
                 {11, "Resolved"},
                 {12, "PriorityChanged"},
                 {20, "Unsafe"},
                 {21, "Safe"},
                 {30, "Unbanned"},
                 {31, "Banned"},
                 {32, "Cleaned"},
                 {35, "DownloadStart"},
                 {36, "DownloadReady"},
                 {37, "DownloadRetry"},
                 {40, "Login"},
                 {41, "Logout"},
                 {50, "Kill"},
                 {51, "SubmitToSandvault"},
                 {60, "Remediation"},
                 {61, "ProbelogLogDownload"},
                 {62, "RemoteConnect"},
                 {63, "RemoteDisconnect"},
                 {64, "RemoteCommand"},
                 {70, "AddedToRule"},
                 {71, "RemovedFromRule"},
                 {80, "StateChanged"},
                 {100, "AssigneeChanged"},
                 {101, "StatusChanged"},
                 {104, "SeverityChanged"},
                 {102, "ObjectAdded"},
                 {103, "ObjectRemoved"},
                 {113, "Accepted"},
                 {114, "Rejected"},
                 {115, "NotificationResolved"},
                 {255, "Unknown"}},
                {90, 91, 110, 111, 112, 120, 121, 122, 6, 254}, {"NOTE", "comment", "Comment ", "TagAttached", ""});
}

TEST(NameTablesTest, DatabaseObjectType)
{
    expectTable(ah::databaseObjectTypeNames,
                {{0, "Executable"},
                 {1, "Alarm"},
                 {2, "Script"},
                 {3, "Computer"},
                 {4, "Process"},
                 {5, "Rule"},
                 {6, "Exclusion"},
                 {7, "Task"},
                 {9, "User"},
                 {10, "Setting"},
                 {13, "Incident"},
                 {15, "Notification"},
                 {255, "Unknown"}},
                {8, 11, 12, 14, 16}, {"computer", "Group"});
}

TEST(NameTablesTest, ActionHistoryStatus)
{
    expectTable(ah::actionHistoryStatusNames, {{0, "Success"}, {1, "Forbidden"}, {2, "Failure"}}, {3, -1},
                {"SUCCESS", "success"});
}

TEST(NameTablesTest, Severity)
{
    expectTable(utils::severityNames, {{0, "OK"}, {1, "Information"}, {2, "Warning"}, {3, "Threat"}}, {4},
                {"INFO", "THREAT", "Ok"});
}

TEST(NameTablesTest, ModuleSignatureStateAndTrustSourceShareANameWithDifferentValues)
{
    expectTable(utils::moduleSignatureStateNames,
                {{90, "Trusted"}, {80, "Valid"}, {70, "None"}, {75, "Adhoc"}, {60, "Invalid"}, {50, "Present"}},
                {0, 1, 100}, {"none", "Unsigned"});
    expectTable(utils::signatureTrustSourceNames, {{0, "None"}, {1, "Scanner"}, {2, "Repunet"}, {3, "Certificate"}},
                {4, 70}, {"Trusted"});
    EXPECT_EQ(static_cast<int>(*utils::moduleSignatureStateNames.valueOf("None")), 70);
    EXPECT_EQ(static_cast<int>(*utils::signatureTrustSourceNames.valueOf("None")), 0);
    EXPECT_LT(utils::ModuleSignatureState::None, utils::ModuleSignatureState::Adhoc);
    EXPECT_LT(utils::ModuleSignatureState::Present, utils::ModuleSignatureState::Invalid);
}

TEST(NameTablesTest, IncidentStatusReason)
{
    expectTable(incidents::incidentStatusReasonNames,
                {{0, "Canceled"}, {2, "FalsePositive"}, {3, "TruePositive"}, {4, "Suspicious"}}, {1, 5},
                {"CANCELED", "FALSE-POSITIVE"});
}

TEST(NameTablesTest, AgentTaskType)
{
    expectTable(utils::agentTaskTypeNames,
                {{2, "BanHashes"},
                 {5, "WakeUpCall"},
                 {1, "KillProcess"},
                 {3, "Reboot"},
                 {6, "Scan"},
                 {4, "Shutdown"},
                 {7, "GenerateProbelogLog"},
                 {8, "Isolate"},
                 {9, "EndIsolate"},
                 {10, "SubmitToSandvault"},
                 {11, "Log out"},
                 {0, "Unknown"}},
                {12, -1}, {"LogOut", "Log  out", "scan"});
}

TEST(NameTablesTest, BackgroundTaskState)
{
    expectTable(
        da::backgroundTaskStateNames,
        {{3, "Completed"}, {2, "Paused"}, {4, "MaxAlarmsReached"}, {0, "Pending"}, {5, "Removed"}, {1, "Running"}},
        {6, 7}, {"Failed", "running"});
}

}  // namespace
