#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>

#include "HttpsPeer.h"
#include "TelemetryTestConfig.h"
#include "cloud/telemetry/MetricTypes.h"
#include "cloud/telemetry/TelemetryChannelChainer.h"
#include "cloud/telemetry/TelemetryChannelDummy.h"
#include "cloud/telemetry/TelemetryChannelFile.h"
#include "cloud/telemetry/TelemetryChannelPeriodic.h"
#include "cloud/telemetry/TelemetryChannelTellumo.h"
#include "cloud/telemetry/TelemetryClientDummy.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "cloud/telemetry/TelemetrySetup.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeProcessesData.h"
#include "support/FakePurgeData.h"
#include "support/FakeTelemetryData.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "tests/support/RealTime.h"

namespace telemetry
{
namespace
{

const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

using vqtest::readFile;

std::string targetSettings(const vqtest::HttpsPeer& peer)
{
    return "[Common]\nTelemetryServerAddress=localhost\nTelemetryServerPort=" + std::to_string(peer.port()) +
           "\nTelemetryCertificatePath=" + peer.trustFolder().string() + "\n";
}

// The computers the server counts (those not removed), as the telemetry's area answers them.
std::shared_ptr<vqtest::FakeTelemetryData> countingComputers(std::uint32_t computers)
{
    auto data = std::make_shared<vqtest::FakeTelemetryData>();
    data->script.answer("getClientsCount", computers);
    return data;
}

TEST(TelemetryUploadChannel, PutsEachDocumentIntoTheIndexOverHttps)
{
    vqtest::HttpsPeer peer({{kOk}});
    vqtest::TelemetryTestConfig config(targetSettings(peer));
    // 2026-12-17 01:02:03 UTC.
    TelemetryChannelTellumo channel(config.log, *config.configuration, {},
                                    readTelemetryServerSettings(*config.configuration),
                                    [] { return std::time_t(1797469323); });
    EXPECT_EQ(channel.index(), "clean.zuvi.server");

    const std::string document = "{\r\n\"machineId\": \"M\",\r\n\"Msg\": {\r\n\"n\": 1\r\n}\r\n}";
    ASSERT_TRUE(channel.send(document));
    const std::string request = peer.request(0);
    EXPECT_EQ(request.rfind("PUT /com.korvan.apps.business.clean.zuvi.server HTTP/1.0\r\n", 0), 0u) << request;
    const std::regex body("\\{\"uuid\": \"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\","
                          "\"timestamp\": \"2026-12-17_01:02:03\", \"data\":([\\s\\S]*)\\}");
    std::smatch match;
    const std::string received = vqtest::requestBody(request);
    ASSERT_TRUE(std::regex_match(received, match, body)) << received;
    EXPECT_EQ(match[1].str(), document);
    // The body is JSON as a whole.
    EXPECT_NO_THROW(utils::JsonValue::parseTextShared(received, true));
}

TEST(TelemetryUploadChannel, RequestBodyWithoutATime)
{
    EXPECT_EQ(TelemetryChannelTellumo::requestBody("u", std::nullopt, "{}"), "{\"uuid\": \"u\", \"data\":{}}");
    // A time the calendar cannot hold is left out as well.
    EXPECT_EQ(TelemetryChannelTellumo::requestBody("u", std::time_t(0x7fffffffffffffffLL), "{}"),
              "{\"uuid\": \"u\", \"data\":{}}");
    EXPECT_EQ(TelemetryChannelTellumo::requestBody("u", std::time_t(0), "1"),
              "{\"uuid\": \"u\",\"timestamp\": \"1970-01-01_00:00:00\", \"data\":1}");
}

TEST(TelemetryUploadChannel, FailuresOfTheServerCountAsNotSent)
{
    vqtest::HttpsPeer peer({{"HTTP/1.1 503 Busy\r\n\r\n"}});
    vqtest::TelemetryTestConfig config(targetSettings(peer));
    TelemetryChannelTellumo channel(config.log, *config.configuration, {},
                                    readTelemetryServerSettings(*config.configuration),
                                    TelemetryChannelTellumo::clockOf(vqtest::realTime()));
    EXPECT_FALSE(channel.send("{}"));

    // Nobody listening.
    auto settings = readTelemetryServerSettings(*config.configuration);
    settings.port = 1;
    TelemetryChannelTellumo unreachable(config.log, *config.configuration, {}, settings,
                                        TelemetryChannelTellumo::clockOf(vqtest::realTime()));
    EXPECT_FALSE(unreachable.send("{}"));
    EXPECT_TRUE(config.log.contains("Error while sending request to server at \"localhost:1\""));
}

TEST(TelemetryUploadChannel, IndexChoice)
{
    struct Case
    {
        std::string ini;
        bool testingDetected;
        std::string expected;
    };
    const Case cases[] = {
        {"", false, "clean.zuvi.server"},
        {"", true, "zuvi.server"},
        {"[Common]\nDumpTelemetry=Disabled\n", false, "zuvi.server"},
        {"[Common]\nTelemetryTargetIndex=x\n", true, "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ini);
        vqtest::TelemetryTestConfig config(c.ini);
        TelemetryChannelTellumo channel(config.log, *config.configuration, {}, {"localhost", 443, u"", 1},
                                        TelemetryChannelTellumo::clockOf(vqtest::realTime()));
        if (c.testingDetected)
            channel.onTestingEnvironmentDetected();
        EXPECT_EQ(channel.index(), c.expected);
    }
    vqtest::TelemetryTestConfig forced("[Common]\nTelemetryTargetIndex=x\n");
    TelemetryChannelTellumo channel(forced.log, *forced.configuration, {}, {"localhost", 443, u"", 1},
                                    TelemetryChannelTellumo::clockOf(vqtest::realTime()));
    EXPECT_TRUE(forced.log.contains("Target telemetry index overwritten. Telemetry will be sent to x."));
}

TEST(TelemetryUploadChannel, UploadsOnlyFromFiftyComputersOnAndThenForGood)
{
    std::shared_ptr<vqtest::FakeTelemetryData> clients = countingComputers(0);
    vqtest::TelemetryTestConfig config;
    TelemetryChannelTellumo channel(
        config.log, *config.configuration, [&clients] { return clients; }, {"localhost", 443, u"", 1},
        TelemetryChannelTellumo::clockOf(vqtest::realTime()));
    EXPECT_FALSE(channel.canSend());
    clients->script.answer("getClientsCount", std::uint32_t{49});
    EXPECT_FALSE(channel.canSend());
    clients->script.answer("getClientsCount", std::uint32_t{50});
    EXPECT_TRUE(channel.canSend());
    EXPECT_EQ(clients->script.count("getClientsCount"), 3u);
    // Once reached, for good: the computers are not counted again.
    clients->script.answer("getClientsCount", std::uint32_t{0});
    EXPECT_TRUE(channel.canSend());
    EXPECT_EQ(clients->script.count("getClientsCount"), 3u);

    TelemetryChannelTellumo withoutDatabase(config.log, *config.configuration, {}, {"localhost", 443, u"", 1},
                                            TelemetryChannelTellumo::clockOf(vqtest::realTime()));
    EXPECT_FALSE(withoutDatabase.canSend());
}

TEST(TelemetryFileChannel, TruncatesOnceOrAppends)
{
    vqtest::TelemetryTestConfig config;
    const auto path = config.dir() / "dump.log";
    std::ofstream(path) << "old";
    {
        TelemetryChannelFile file(path.string(), false);
        EXPECT_TRUE(file.send("{1}"));
        EXPECT_TRUE(file.send("{2}"));
    }
    EXPECT_EQ(readFile(path), "{1},\n{2}");
    {
        TelemetryChannelFile file(path.string(), true);
        EXPECT_TRUE(file.send("{3}"));
        EXPECT_TRUE(file.send("{4}"));
    }
    EXPECT_EQ(readFile(path), "{1},\n{2}{3},\n{4}");
    const auto fresh = config.dir() / "fresh.log";
    TelemetryChannelFile(fresh.string(), false).send("{}");
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    TelemetryChannelFile nowhere((config.dir() / "missing" / "dump.log").string(), false);
    EXPECT_TRUE(nowhere.send("{}"));
}

TEST(TelemetryDumpChannel, SettingsChooseTheChannels)
{
    struct Case
    {
        std::string ini;
        const char* kind;
        bool append;
    };
    const Case cases[] = {
        {"", "upload", false},
        {"DumpTelemetry=dumponly\n", "file", false},
        {"DumpTelemetry=2\nDumpTelemetryMode=append\n", "file", true},
        {"DumpTelemetry=DumpAndSend\nDumpTelemetryMode=Truncate\n", "chainer", false},
        {"DumpTelemetry=3\n", "upload", false},
        {"DumpTelemetry=Sometimes\n", "upload", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ini);
        vqtest::TelemetryTestConfig config("[Common]\n" + c.ini);
        auto upload = std::make_unique<TelemetryChannelDummy>();
        ITelemetryChannel* uploadPointer = upload.get();
        auto channel = createDumpChannel(std::move(upload), *config.configuration);
        const std::string defaultPath = (config.dir() / "telemetry_server.log").string();
        if (std::string(c.kind) == "upload")
        {
            EXPECT_EQ(channel.get(), uploadPointer);
        }
        else if (std::string(c.kind) == "file")
        {
            auto* file = dynamic_cast<TelemetryChannelFile*>(channel.get());
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->path(), defaultPath);
            EXPECT_EQ(file->appendMode(), c.append);
        }
        else
        {
            auto* chainer = dynamic_cast<TelemetryChannelChainer*>(channel.get());
            ASSERT_NE(chainer, nullptr);
            EXPECT_EQ(&chainer->upload(), uploadPointer);
            ASSERT_NE(dynamic_cast<TelemetryChannelFile*>(&chainer->file()), nullptr);
        }
    }
    vqtest::TelemetryTestConfig named("[Common]\nDumpTelemetry=DumpOnly\nDumpTelemetryFilename=/tmp/x/t.log\n");
    auto channel = createDumpChannel(std::make_unique<TelemetryChannelDummy>(), *named.configuration);
    EXPECT_EQ(dynamic_cast<TelemetryChannelFile&>(*channel).path(), "/tmp/x/t.log");
}

TEST(TelemetryDumpChannel, ChainerWritesTheFileEvenWhenTheUploadMayNotSend)
{
    vqtest::TelemetryTestConfig config;
    const auto path = config.dir() / "dump.log";
    TelemetryChannelChainer chainer(std::make_unique<TelemetryChannelFile>(path.string(), false),
                                    std::make_unique<TelemetryChannelTellumo>(
                                        config.log, *config.configuration, da::DataAreaSupplier<da::ITelemetryData>{},
                                        ServerConnectionSettings{"localhost", 443, u"", 1},
                                        TelemetryChannelTellumo::clockOf(vqtest::realTime())));
    EXPECT_FALSE(chainer.send("{a}"));
    EXPECT_EQ(readFile(path), "{a}");
}

// Keeps what it is given; on the document `stopAt` it asks the periodic channel to stop.
class RecordingChannel : public ITelemetryChannel
{
public:
    bool send(const std::string& document) override
    {
        std::lock_guard lock(mutex);
        documents.push_back(document);
        if (documents.size() == stopAt && owner != nullptr)
            owner->requestStop();
        changed.notify_all();
        return true;
    }
    bool canSend() override { return allowed; }
    void onTestingEnvironmentDetected() override { ++testingDetected; }

    bool awaitDocuments(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return documents.size() >= count; });
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return documents.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> documents;
    std::size_t stopAt = 0;
    TelemetryChannelPeriodic* owner = nullptr;
    bool allowed = true;
    std::atomic<int> testingDetected{0};
};

TEST(TelemetryPeriodicChannel, FirstCycleAtOnceThenOnePeriodApart)
{
    vqtest::TelemetryTestConfig config("[Common]\nTelemetryCallbackTimeSec=60\n");
    TelemetryClientTellumo client(config.log, *config.configuration, dbc::EDbmsType_MySQL, [] {
        return TelemetryClientIdentification{VQApplication::Server, "M"};
    });
    client.addMetric("first", MetricInt(Value<long long>{1}));
    vqtest::FakeTimeSource clock(utils::nowTicks());
    auto inner = std::make_unique<RecordingChannel>();
    RecordingChannel& recorder = *inner;
    TelemetryChannelPeriodic channel(config.log, *config.configuration, client, std::move(inner), clock);
    channel.start();
    ASSERT_TRUE(recorder.awaitDocuments(1));
    // The uncommon setting marks a testing installation.
    EXPECT_EQ(recorder.testingDetected, 1);
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(60'000)));

    client.addMetric("second", MetricInt(Value<long long>{2}));
    const auto waits = clock.waits();
    clock.advanceSteady(std::chrono::seconds(59));
    clock.advance(utils::Ticks(0));
    ASSERT_TRUE(clock.awaitWaits(waits + 1));
    EXPECT_EQ(recorder.count(), 1u);
    clock.advanceSteady(std::chrono::seconds(1));
    clock.advance(utils::Ticks(0));
    ASSERT_TRUE(recorder.awaitDocuments(2));
    EXPECT_NE(recorder.documents[1].find("\"second\": 2"), std::string::npos);
    EXPECT_TRUE(config.log.contains("Telemetry metrics sent: 1/1"));
}

TEST(TelemetryPeriodicChannel, StopEndsTheCycleBeforeItsNextDocument)
{
    vqtest::TelemetryTestConfig config;
    TelemetryClientTellumo client(config.log, *config.configuration, dbc::EDbmsType_MySQL, [] {
        return TelemetryClientIdentification{VQApplication::Server, "M"};
    });
    for (const char* name : {"a", "b", "c"})
        client.addMetric(name, MetricInt(Value<long long>{1}));
    auto inner = std::make_unique<RecordingChannel>();
    RecordingChannel& recorder = *inner;
    recorder.stopAt = 1;
    {
        utils::SystemTimeSource clock;
        TelemetryChannelPeriodic channel(config.log, *config.configuration, client, std::move(inner), clock);
        recorder.owner = &channel;
        channel.start();
        ASSERT_TRUE(recorder.awaitDocuments(1));
        recorder.owner = nullptr;
    }
    // The documents of a cycle are gone once taken, sent or not.
    EXPECT_EQ(client.getMetricsCount(), 0u);
}

TEST(TelemetryPeriodicChannel, NoCycleWhileTheInnerChannelMayNotSend)
{
    vqtest::TelemetryTestConfig config;
    TelemetryClientTellumo client(config.log, *config.configuration, dbc::EDbmsType_MySQL, [] {
        return TelemetryClientIdentification{VQApplication::Server, "M"};
    });
    client.addMetric("kept", MetricInt(Value<long long>{1}));
    vqtest::FakeTimeSource clock(utils::nowTicks());
    auto inner = std::make_unique<RecordingChannel>();
    inner->allowed = false;
    RecordingChannel& recorder = *inner;
    {
        TelemetryChannelPeriodic channel(config.log, *config.configuration, client, std::move(inner), clock);
        channel.start();
        // The first wait returns at once; the thread then goes back to wait a full period.
        ASSERT_TRUE(clock.awaitWaits(1));
        EXPECT_EQ(recorder.count(), 0u);
    }
    EXPECT_EQ(client.getMetricsCount(), 1u);
}

TEST(TelemetrySetupTest, SwitchedOffGivesDummies)
{
    vqtest::TelemetryTestConfig config("[Common]\nTelemetry=false\n");
    utils::SystemTimeSource time;
    auto result =
        createTelemetry(config.log, *config.configuration, {}, nullptr, nullptr, nullptr, dbc::EDbmsType_MySQL, time);
    EXPECT_NE(dynamic_cast<TelemetryClientDummy*>(result.client.get()), nullptr);
    EXPECT_NE(dynamic_cast<TelemetryChannelDummy*>(result.channel.get()), nullptr);
}

TEST(TelemetrySetupTest, SwitchedOnUploadsToTheConfiguredServer)
{
    vqtest::HttpsPeer peer({{kOk}});
    // Fifty computers: the upload channel may send.
    const std::shared_ptr<vqtest::FakeTelemetryData> telemetry = countingComputers(50);
    const auto server = std::make_shared<vqtest::FakeDatabaseServerData>();
    const auto purges = std::make_shared<vqtest::FakePurgeData>();
    const auto configuration = std::make_shared<vqtest::FakeConfigurationData>();
    const auto processes = std::make_shared<vqtest::FakeProcessesData>();
    vqtest::TelemetryTestConfig config(targetSettings(peer) + "TelemetryTargetIndex=it\n");
    // The client exists before the channel's thread runs its first cycle; give it something to send first.
    const TelemetryData data{
        [=] {
            return std::tuple<std::shared_ptr<da::IDatabaseServerData>, std::shared_ptr<da::ITelemetryData>,
                              std::shared_ptr<da::IPurgeData>>{server, telemetry, purges};
        },
        [=] {
            return std::tuple<std::shared_ptr<da::ITelemetryData>, std::shared_ptr<da::IConfigurationData>,
                              std::shared_ptr<da::IProcessesData>>{telemetry, configuration, processes};
        },
        [=] { return telemetry; }};
    auto client = createTelemetryClientServer(config.log, data, nullptr, *config.configuration, nullptr, nullptr,
                                              dbc::EDbmsType_MySQL);
    client->addMetric("Server/Test", MetricString(Value<std::string>{"v"}));
    utils::SystemTimeSource time;
    auto channel = createTelemetryChannelServer(config.log, *config.configuration, data.clients, *client, time);
    // The collectors' metrics come first in name order; each document is a request of its own.
    std::string request;
    // One document per table statistic and collector metric.
    for (std::size_t index = 0; index < 1000 && request.find("\"Server/Test\"") == std::string::npos; ++index)
    {
        request = peer.request(index);
        ASSERT_FALSE(request.empty());
        EXPECT_EQ(request.rfind("PUT /com.korvan.apps.business.it HTTP/1.0\r\n", 0), 0u) << request;
    }
    EXPECT_NE(request.find("\"Server/Test\": \"v\""), std::string::npos);
    EXPECT_NE(request.find("\"machineId\": \"" + client->getIdentification().machineId + "\""), std::string::npos);
    channel.reset();
}

}  // namespace
}  // namespace telemetry
