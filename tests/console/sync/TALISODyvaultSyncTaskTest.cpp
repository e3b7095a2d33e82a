#include "console/sync/TALISODyvaultSyncTask.h"
#include "support/FakeConsoleSyncData.h"
#include "tests/console/sync/SyncFixture.h"
#include "tests/support/RealTime.h"

namespace taliso_dyvault_sync_task_test
{

using synctest::SyncTest;
using State = taliso::DyvaultAnalysisState;

taliso::DyvaultInfo analysis(std::string hash, State state, std::int64_t csn)
{
    taliso::DyvaultInfo info;
    info.fileHash = std::move(hash);
    info.state = state;
    info.changeSequenceNumber = csn;
    info.occurred = utils::TimePoint(utils::Ticks(1'797'415'200LL * utils::kTicksPerSecond));  // 2026-12-16 10:00
    return info;
}

TEST(TALISODyvaultSyncTaskPosition, StopsAtTheAnalysisStillInProgressUnlessLaterOnesOvertakeIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<State, std::int64_t>> records;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"all done", {{State::Finished, 10}, {State::Finished, 11}, {State::Failed, 12}}, 13},
        {"done out of order", {{State::Finished, 12}, {State::Finished, 10}}, 13},
        {"one analysing, overtaken by a later finished one",
         {{State::Finished, 10}, {State::Analysing, 11}, {State::Finished, 12}},
         12},
        {"analysing first, later ones lower", {{State::Analysing, 20}, {State::Finished, 15}}, 20},
        {"re-analysing counts as in progress", {{State::Reanalysing, 5}, {State::Reanalysing, 7}}, 7},
        {"a finished candidate stays", {{State::Analysing, 5}, {State::Finished, 7}, {State::Finished, 9}}, 7},
        {"the largest number wraps into the positive range",
         {{State::Finished, std::numeric_limits<std::int64_t>::max()}},
         0},
    };
    for (const auto& c : cases)
    {
        std::vector<taliso::DyvaultInfo> report;
        for (const auto& [state, csn] : c.records)
            report.push_back(analysis("h", state, csn));
        EXPECT_EQ(console_sync::TALISODyvaultSyncTask::nextPosition(report), c.expected) << c.name;
    }
}

class TALISODyvaultSyncTaskTest : public SyncTest
{
protected:
    std::unique_ptr<console_sync::TALISODyvaultSyncTask> makeTask()
    {
        return std::make_unique<console_sync::TALISODyvaultSyncTask>(
            log, "TALISOSubmittedFileInfoTask", *configuration, &connector,
            da::supplyDataArea<da::IConsoleSyncData>(factory), vqtest::realTime());
    }
};

TEST_F(TALISODyvaultSyncTaskTest, StoresEveryAnalysisAndAsksFromTheNewPositionNextTime)
{
    const std::string sha1(40, 'a');
    const std::string sha256(64, 'b');
    connector.onDyvault = [&](std::int64_t position) {
        std::vector<taliso::DyvaultInfo> report;
        if (position == 0)
        {
            report.push_back(analysis(sha1, State::Finished, 10));
            report.back().score = 87;
            report.back().analysisKey = "key-1";
            report.back().analysisTime = utils::TimePoint(utils::Ticks(1'797'415'260LL * utils::kTicksPerSecond));
            report.push_back(analysis(sha256, State::Analysing, 11));
            // A later state of the same file replaces the earlier one.
            report.push_back(analysis(sha1, State::Failed, 12));
        }
        return synctest::ready(std::move(report));
    };
    auto task = makeTask();
    task->run();

    EXPECT_EQ(query("SELECT file_hash, state, occurred, analyzed, score, analysis_key FROM dyvault_info ORDER BY "
                    "file_hash"),
              sha1 + "\t3\t2026-12-16 10:00:00\tNULL\tNULL\tNULL\n" + sha256 +
                  "\t1\t2026-12-16 10:00:00\tNULL\tNULL\tNULL\n");
    EXPECT_EQ(policyValue("Server.LastDyvaultReportCSN"), "12");
    EXPECT_TRUE(log.contains("TALISODyvaultSyncTask: query CSN > 0, number of results: 3"));

    // Asked from 12 the console has nothing: the position goes, so the next run asks from 0 again.
    task->run();
    EXPECT_EQ(connector.dyvaultCalls, (std::vector<std::int64_t>{0, 12}));
    EXPECT_EQ(policyValue("Server.LastDyvaultReportCSN"), std::nullopt);
}

TEST_F(TALISODyvaultSyncTaskTest, KeepsTheScoreAndKeyOfAFinishedAnalysis)
{
    const std::string sha1(40, 'c');
    connector.onDyvault = [&](std::int64_t) {
        auto info = analysis(sha1, State::Finished, 3);
        info.score = 87;
        info.analysisKey = "key-1";
        info.analysisTime = utils::TimePoint(utils::Ticks(1'797'415'260LL * utils::kTicksPerSecond));
        return synctest::ready(std::vector<taliso::DyvaultInfo>{info});
    };
    makeTask()->run();
    EXPECT_EQ(query("SELECT state, analyzed, score, analysis_key FROM dyvault_info"),
              "2\t2026-12-16 10:01:00\t87\tkey-1\n");
    EXPECT_EQ(policyValue("Server.LastDyvaultReportCSN"), "4");
}

TEST_F(TALISODyvaultSyncTaskTest, AnEmptyReportAtTheStartChangesNothingAndAConsoleFailureKeepsThePosition)
{
    auto task = makeTask();
    task->run();
    EXPECT_EQ(policyValue("Server.LastDyvaultReportCSN"), std::nullopt);
    EXPECT_TRUE(linesAt(Error).empty());

    ASSERT_TRUE(configuration->policyUnit()->setValue("Server.LastDyvaultReportCSN", "13"));
    connector.onDyvault = [](std::int64_t) {
        return synctest::failed<std::vector<taliso::DyvaultInfo>>(synctest::consoleError("refused"));
    };
    task->run();
    EXPECT_EQ(policyValue("Server.LastDyvaultReportCSN"), "13");
    ASSERT_EQ(linesAt(Error).size(), 1u);
    EXPECT_EQ(linesAt(Error)[0].rfind(
                  "Korvan Orvel: Error occurred while getting Dyvault report from Korvan Orvel. refused", 0),
              0u);

    // A failure the connector counts as passing is a Debug line.
    log.clear();
    connector.transient = true;
    task->run();
    EXPECT_TRUE(linesAt(Error).empty());
    EXPECT_TRUE(log.contains("Error occurred while getting Dyvault report"));
}

// The interval comes from the settings alone: the area is a fake that no test scripts.
class TALISODyvaultSyncTaskSettingsTest : public synctest::SyncSettingsTest
{
protected:
    std::unique_ptr<console_sync::TALISODyvaultSyncTask> makeTask()
    {
        return std::make_unique<console_sync::TALISODyvaultSyncTask>(
            log, "TALISOSubmittedFileInfoTask", *configuration, &connector,
            [this] { return std::shared_ptr<da::IConsoleSyncData>(data); }, vqtest::realTime());
    }

    std::shared_ptr<vqtest::FakeConsoleSyncData> data = std::make_shared<vqtest::FakeConsoleSyncData>();
};

TEST_F(TALISODyvaultSyncTaskSettingsTest, IntervalIsADurationOrZero)
{
    struct Case
    {
        const char* ini;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"", 900},
        {"[Server]\nDyvaultReportSyncInterval=2m\n", 120},
        {"[Server]\nDyvaultReportSyncInterval=0\n", 0},
        {"[Server]\nDyvaultReportSyncInterval=5\n", 900},
    };
    for (const auto& c : cases)
    {
        settings(c.ini);
        EXPECT_EQ(makeTask()->interval().count(), c.seconds * utils::kTicksPerSecond) << c.ini;
    }
}

}  // namespace taliso_dyvault_sync_task_test
