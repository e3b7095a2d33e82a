// The detection details metric: one text per detection with a process, hashes only where known, the
// event's texts as JSON.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cloud/telemetry/DetectionMetrics.h"
#include "common/utils/UuidText.h"

namespace telemetry
{
namespace
{

utils::UniqueModuleIdentifier::Sha1Digest sha1(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    digest.fill(fill);
    return digest;
}

utils::UniqueModuleIdentifier::Sha256Digest sha256(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha256Digest digest{};
    digest.fill(fill);
    return digest;
}

da::DetectionProcessTelemetryInfo process(utils::UniqueModuleIdentifier hashes, std::string path, std::int32_t hash)
{
    return da::DetectionProcessTelemetryInfo{std::move(hashes), path, path + " -x", hash};
}

da::DetectionTelemetryInfo detection()
{
    da::DetectionTelemetryInfo info;
    info.ruleUuid = utils::parseUuid("0102030405060708090A0B0C0D0E0F10");
    info.ruleName = "Rule \"one\"";
    info.eventOperation = "Open";
    info.eventArguments = R"({"a":1})";
    info.alarmsCount = 9;
    info.ruleAlarmsCount = 6;
    info.ruleModuleAlarmsCount = 3;
    info.hasIncident = true;
    info.edrserverModuleBuild = 4000000000u;
    return info;
}

TEST(DetectionMetrics, RendersOneDocumentPerDetectionWithAProcess)
{
    da::DetectionTelemetryInfo full = detection();
    full.ancestors = {process({std::nullopt, sha256(0xAB)}, "/bin/sh", -1), process({}, "/sbin/init", 7)};
    full.children = {process({sha1(0x01), std::nullopt}, "/bin/ls", 3)};
    full.additionalHashes = da::DetectionTelemetryHashes{{sha1(0x0C), std::nullopt}, {std::nullopt, sha256(0x0D)}};
    da::DetectionTelemetryInfo withoutProcess = detection();
    withoutProcess.children = full.children;
    da::DetectionTelemetryInfo plain = detection();
    plain.eventArguments.clear();
    plain.hasIncident = false;
    plain.ancestors = {process({sha1(0x02), sha256(0x03)}, "/usr/bin/a", 0)};

    const DetectionMetrics metric({full, withoutProcess, plain}, 12);
    const std::vector<std::string> entries = metric.toJsonEntries("VQ/Detections_Details");
    ASSERT_EQ(entries.size(), 2u) << "a detection without ancestors renders nothing";

    EXPECT_EQ(entries[0], "{\r\n\"VQ/Detections_Details\": {\r\n"
                          "\"ruleId\": \"01020304-0506-0708-090a-0b0c0d0e0f10\",\r\n"
                          "\"ruleName\": \"Rule \\\"one\\\"\",\r\n"
                          "\"moduleSha256\": \""
                          "ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB\",\r\n"
                          "\"eventOperation\": \"Open\",\r\n"
                          "\"eventArguments\": {\"a\":1},\r\n"
                          "\"additionalSha1Hashes\": [\r\n\"0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C\"\r\n],\r\n"
                          "\"additionalSha256Hashes\": [\r\n"
                          "\"0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D0D\"\r\n],\r\n"
                          "\"alarmsCount\": 9,\r\n\"ruleAlarmsCount\": 6,\r\n\"ruleModuleAlarmsCount\": 3,\r\n"
                          "\"hasIncident\": true,\r\n\"edrserverModuleBuild\": 4000000000,\r\n"
                          "\"clientsCount\": 12,\r\n"
                          "\"ancestors\": [\r\n{\r\n"
                          "\"moduleSha256\": "
                          "\"ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB\",\r\n"
                          "\"path\": \"/bin/sh\",\r\n\"cmdLine\": \"/bin/sh -x\",\r\n\"cmdLineHash\": 4294967295\r\n"
                          "},\r\n{\r\n\"path\": \"/sbin/init\",\r\n\"cmdLine\": \"/sbin/init -x\",\r\n"
                          "\"cmdLineHash\": 7\r\n}\r\n],\r\n"
                          "\"children\": [\r\n{\r\n"
                          "\"moduleSha1\": \"0101010101010101010101010101010101010101\",\r\n"
                          "\"path\": \"/bin/ls\",\r\n\"cmdLine\": \"/bin/ls -x\",\r\n\"cmdLineHash\": 3\r\n}\r\n]\r\n"
                          "}\r\n}")
        << entries[0];

    // Both hashes of the first ancestor; no further modules and no event texts give empty arrays.
    EXPECT_NE(entries[1].find("\"moduleSha1\": \"0202"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("\"moduleSha256\": \"0303"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("\"eventArguments\": [],"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("\"additionalSha1Hashes\": [],"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("\"additionalSha256Hashes\": [],"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("\"hasIncident\": false,"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("\"children\": []"), std::string::npos) << entries[1];
}

TEST(DetectionMetrics, IsNeitherMergedNorReadBack)
{
    da::DetectionTelemetryInfo one = detection();
    one.ancestors = {process({}, "/bin/sh", 1)};
    DetectionMetrics metric({one}, 1);
    metric.merge(DetectionMetrics({one, one}, 2));
    EXPECT_EQ(metric.detections().size(), 1u);
    EXPECT_STREQ(metric.typeName(), "DetectionMetrics");
    EXPECT_FALSE(metric.fromJson(nullptr));
    const auto copy = metric.clone();
    EXPECT_EQ(copy->toJsonEntries("n"), metric.toJsonEntries("n"));
}

}  // namespace
}  // namespace telemetry
