/*
 * Checks how a process record is written for the API in two complementary ways. The first test
 * compares the complete text, which fixes the member order and the form of values that are not
 * set. The second fills in the optional values, parses the text again and looks at single members,
 * so it does not depend on order. Together they separate three cases: a member left out, a member
 * written as null, and a member with a value that happens to be zero.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <string>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "web/serialization/ProcessWriter.h"

namespace
{

// Each call writes with a new serializer, so a test can change the record and write it again
// without traces of the first text.
std::string written(const da::Process& process)
{
    utils::JsonSerializer serializer(true);
    web::serializeApiProcess(serializer, process);
    return serializer.takeText();
}

// Values that are not set are expected as null, with two exceptions in the module object: without
// a digest, "sha1" and "sha256" are left out altogether.
TEST(ProcessWriterTest, AProcessWithoutOptionalValuesWritesNulls)
{
    da::Process process;
    // Above the 32-bit range, so a narrowed process id would print other digits.
    process.processId = 5000000001;
    // The raw literal holds the quotes and single backslashes as the system reports them. In the
    // expected text each quote and backslash has one more backslash in front.
    process.commandLine = R"("C:\Program Files\a.exe" /x)";
    process.moduleId = 42;
    process.moduleName = "a.exe";
    process.modulePath = R"(C:\Program Files\a.exe)";
    process.status = 2;
    // A tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024 and the text
    // reads 2024-01-02T03:04:05Z. The end time is left alone and comes out as null.
    process.start.tm_year = 124;
    process.start.tm_mon = 0;
    process.start.tm_mday = 2;
    process.start.tm_hour = 3;
    process.start.tm_min = 4;
    process.start.tm_sec = 5;
    process.computerId = 7;
    process.computerName = "pc-7";
    // The parent is an object of its own with fewer members. Its values differ from those of the
    // process, so a member taken from the wrong level is noticed.
    process.parent.processId = 9;
    process.parent.moduleId = 10;
    process.parent.moduleName = "explorer.exe";
    process.parent.modulePath = "C:\\Windows\\explorer.exe";
    process.parent.systemProcessId = 400;
    process.parent.status = 1;
    process.outboundSize = 1;
    process.outboundInterval = 2;
    process.connectionCount = 3;
    process.modifiedFilesCount = 4;
    process.modifiedRegKeysCount = 5;
    process.executableDrops = 6;
    process.sid = "S-1-5-18";
    process.userName = "SYSTEM";
    process.systemProcessId = 1234;
    EXPECT_EQ(written(process),
              R"({"processId": 5000000001,"cmdLine": "\"C:\\Program Files\\a.exe\" /x",)"
              R"("module": {"loadedModules": [],"moduleId": 42,"moduleName": "a.exe",)"
              R"("modulePath": "C:\\Program Files\\a.exe"},"integrityLevel": null,"status": 2,)"
              R"("start": "2024-01-02T03:04:05Z","end": null,"computerId": 7,"computerName": "pc-7",)"
              R"("parent": {"processId": 9,"moduleId": 10,"moduleName": "explorer.exe",)"
              R"("modulePath": "C:\\Windows\\explorer.exe","systemProcessId": 400,"integrityLevel": null,)"
              R"("status": 1,"processUuid": null,"computerUuid": null},"outboundSize": 1,"outboundInterval": 2,)"
              R"("connectionCount": 3,"modifiedFilesCount": 4,"modifiedRegKeysCount": 5,"executableDrops": 6,)"
              R"("sid": "S-1-5-18","userName": "SYSTEM","systemProcessId": 1234,"cloudVqReputation": null,)"
              R"("cloudVqPopularity": null,"processSignerName": null,"processSignType": null,)"
              R"("fileDescription": null,"processUuid": null,"computerUuid": null})");
}

TEST(ProcessWriterTest, OptionalValuesAndDigestsWhenKnown)
{
    da::Process process;
    process.loadedModules = {"kernel32.dll", "a \"b\".dll"};
    // The optional has to hold an array before it can be filled through the arrow on the next
    // line. The same goes for sha256.
    process.sha1 = std::array<std::uint8_t, 20>{};
    process.sha1->fill(0xab);
    process.sha256 = std::array<std::uint8_t, 32>{};
    // Only the last byte is set: 31 zero bytes give 62 zeros, followed by "01". This shows that
    // leading zeros are kept and that one non-zero byte makes the digest count as known.
    process.sha256->back() = 1;
    process.integrityLevel = 0x3000;
    // A negative reputation has to keep its sign, while the popularity of 0 below must stay 0. A
    // writer that tested the value, not whether the optional is set, would turn that 0 into null.
    process.cloudReputation = -2;
    process.cloudPopularity = 0;
    process.signerName = "Maker";
    process.signType = 3;
    process.fileDescription = "Tool";
    process.processUuid = boost::uuids::string_generator()("0A1B2C3D-0000-4000-8000-00000000000F");
    // A nil UUID that is set is written out as zeros. The optional decides here, not the value, in
    // contrast to the digests.
    process.computerUuid = boost::uuids::uuid{};
    process.parent.integrityLevel = 0;
    // The parent's computerUuid is left unset on purpose, so one object shows a known and an
    // unknown UUID side by side.
    process.parent.processUuid = process.processUuid;

    const auto document = utils::JsonValue::parseTextDefault(written(process));
    const auto& root = document->asObject();
    const auto& module = root.find("module")->asObject();
    EXPECT_EQ(module.find("loadedModules")->asStringVector(),
              (std::vector<std::string>{"kernel32.dll", "a \"b\".dll"}));
    // Digests are expected in upper case, while the UUIDs below come out in lower case even though
    // they were given in upper case.
    std::string upperHex;
    for (int i = 0; i < 20; ++i)
        upperHex += "AB";
    EXPECT_EQ(module.find("sha1")->asString(), upperHex);
    EXPECT_EQ(module.find("sha256")->asString(), std::string(62, '0') + "01");
    EXPECT_EQ(root.find("integrityLevel")->asInt(), 0x3000);
    EXPECT_EQ(root.find("cloudVqReputation")->asInt(), -2);
    EXPECT_EQ(root.find("cloudVqPopularity")->asInt(), 0);
    EXPECT_EQ(root.find("processSignerName")->asString(), "Maker");
    EXPECT_EQ(root.find("processSignType")->asInt(), 3);
    EXPECT_EQ(root.find("fileDescription")->asString(), "Tool");
    EXPECT_EQ(root.find("processUuid")->asString(), "0a1b2c3d-0000-4000-8000-00000000000f");
    EXPECT_EQ(root.find("computerUuid")->asString(), "00000000-0000-0000-0000-000000000000");
    const auto& parent = root.find("parent")->asObject();
    EXPECT_EQ(parent.find("integrityLevel")->asInt(), 0);
    EXPECT_EQ(parent.find("processUuid")->asString(), "0a1b2c3d-0000-4000-8000-00000000000f");
    EXPECT_TRUE(parent.find("computerUuid")->isNull());

    // An all-zero digest is known but empty: written as null.
    process.sha1->fill(0);
    // The record is written again, since the first document was parsed from the text before the
    // change. Here "sha1" is present with null; with the optional unset it would not be there.
    const auto zero = utils::JsonValue::parseTextDefault(written(process));
    EXPECT_TRUE(zero->asObject().find("module")->asObject().find("sha1")->isNull());
}

}  // namespace
