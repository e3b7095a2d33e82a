/*
 * Drives timed handler calls from HandlerCapabilityTelemetry through TelemetryDurationRecorder
 * into a real TelemetryClientTellumo, then searches the collected payload for the merged
 * statistic. Durations come from a fake clock, so the expected figures are exact.
 */
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/routing/TelemetryDurationRecorder.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "common/config/ConfigurationManager.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"

namespace
{

// Timed handler calls reach the server's real telemetry client and merge per method.
TEST(HandlerTimingTelemetryTest, CallsOfOneMethodMergeIntoOneStatistic)
{
    vqtest::TempDir dir("vq-handler-timing");
    std::ofstream(dir / "VqServer.ini") << "[Server]\nAppDataDir=" << dir.path().string() << "\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, dir / "VqServer.ini", utils::ConfigurationManager::Role::Server);
    telemetry::TelemetryClientTellumo client(log, configuration, dbc::EDbmsType_MySQL, [] {
        return telemetry::TelemetryClientIdentification{telemetry::VQApplication::Server, "MACHINE"};
    });
    application::TelemetryDurationRecorder recorder(client);
    vqtest::FakeTimeSource time;
    web::HandlerCapabilityTelemetry timing(recorder, time);

    for (const auto milliseconds : {500, 1000})
    {
        // The sample lives only for the loop body, so it ends after the clock has moved. The two
        // samples of 500 ms and 1000 ms give counter 2, sum 1.5 and max 1, in seconds.
        auto sample = timing.startTimingSample("CommentsHandler::getComments");
        time.advanceSteady(std::chrono::milliseconds(milliseconds));
    }

    // The payload may come as several documents; joining them lets one search cover them all.
    std::string all;
    for (const auto& document : client.collectPayload(true))
        all += document;
    EXPECT_NE(all.find("\"BackEnd/Functions\": {\r\n\"id\": \"CommentsHandler::getComments\",\r\n\"value\": "
                       "{\r\n\"counter\": 2,\r\n\"sum\": 1.5,\r\n\"max\": 1\r\n}"),
              std::string::npos)
        << all;
}

}  // namespace
