// A process's AMSI script fragments over the real listener and database: what the console learns of the
// archive, the archive itself as another zip reader opens it, and who may have it. Process 9300 ran on
// pc-sales (Sales), which bob may not see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/EncryptedZipReader.h"
#include "tests/app/routing/FrontendRoutesFixture.h"

namespace
{

constexpr const char* kFragmentsPassword = "dl-archive-secret";

class FrontendAmsiRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendAmsiRoutes()
    {
        web::FrontendConsoleServices services = baseServices();
        services.downloadArchivePassword = [] { return std::string(kFragmentsPassword); };
        rebind(services);
        // Process 9300 ran powershell.exe with three fragments, the second stored in two pieces; 9301 has
        // none; 9302's module name is an agent's attempt at a path and a header.
        world.database.query(
            "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'powershell.exe'), (2, '../..\\\\evil\"\\r\\nX: y');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
            " fileId, dirId, mountPoint, parentId) VALUES"
            " (4242, 0, 100, NOW(), 0, 0, CURDATE(), 9300, 1, 0, 0, NULL),"
            " (17, 0, 200, NOW(), 0, 0, CURDATE(), 9301, 1, 0, 0, NULL),"
            " (18, 0, 200, NOW(), 0, 0, CURDATE(), 9302, 2, 0, 0, NULL);"
            "INSERT INTO amsi_scripts_fragments (id, fragment, fragmentHash) VALUES"
            " (1, 'Write-Host one', UNHEX(SHA2('1', 256))), (2, 'Get-Item ', UNHEX(SHA2('2', 256))),"
            " (3, 'C:\\\\x', UNHEX(SHA2('3', 256))), (4, 'IEX $a', UNHEX(SHA2('4', 256))),"
            " (5, 'lab', UNHEX(SHA2('5', 256)));"
            "INSERT INTO events_amsi (eventId, processId, fragmentId) VALUES"
            " (71, 9300, 1), (75, 9300, 2), (75, 9300, 3), (90, 9300, 4), (80, 9302, 5)");
    }

    std::filesystem::path save(const std::string& bytes)
    {
        const std::filesystem::path path = temporary.path() / "downloaded.zip";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    static std::string member(const std::string& json, const char* name)
    {
        return utils::JsonObject::get(utils::JsonValue::parseTextDefault(json), name)->asString();
    }
};

TEST_F(FrontendAmsiRoutes, TheArchiveHoldsEachFragmentAndOpensWithTheReportedPassword)
{
    const auto info = send("GET", "/FRONTEND/PROCESS/9300/AMSISCRIPTFRAGMENTS");
    ASSERT_EQ(info.status(), 200) << info.bytes;
    EXPECT_EQ(info.header("Content-Type"), "application/json");
    const std::string name = member(info.body(), "name");
    EXPECT_EQ(name, "Script_Fragments_powershell.exe_4242.zip");
    EXPECT_EQ(member(info.body(), "password"), kFragmentsPassword);

    const auto zip = send("GET", "/FRONTEND/PROCESS/9300/AMSISCRIPTFRAGMENTS/DOWNLOAD");
    ASSERT_EQ(zip.status(), 200) << zip.bytes.substr(0, 300);
    EXPECT_EQ(zip.header("Content-Type"), "application/zip");
    EXPECT_EQ(zip.header("Content-Disposition"), "attachment; filename=\"" + name + "\"");
    const std::filesystem::path archive = save(zip.body());
    // One entry per fragment in their order, the pieces of fragment 75 joined.
    EXPECT_EQ(vqtest::readEncryptedZip(archive, kFragmentsPassword), "powershell.exe_4242_71.txt=Write-Host one\n"
                                                                     "powershell.exe_4242_75.txt=Get-Item C:\\x\n"
                                                                     "powershell.exe_4242_90.txt=IEX $a\n");
    // Another password opens nothing. The archive's cipher checks a password by one byte, so one wrong password
    // in 256 passes that check: the entry then fails its decompression or its checksum instead.
    const std::string wrong = vqtest::readEncryptedZip(archive, "wrong");
    EXPECT_NE(wrong.find("Traceback"), std::string::npos) << wrong;
    EXPECT_EQ(wrong.find("Write-Host one"), std::string::npos) << wrong;
    // Every download's folder is gone once the archive was sent.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path() / "VQ"));
    EXPECT_FALSE(world.database.log.contains(kFragmentsPassword));
}

TEST_F(FrontendAmsiRoutes, AnAgentsModuleNameReachesNoOtherFolderAndNoOtherHeader)
{
    const auto info = send("GET", "/FRONTEND/PROCESS/9302/AMSISCRIPTFRAGMENTS");
    ASSERT_EQ(info.status(), 200) << info.bytes;
    const std::string name = member(info.body(), "name");
    EXPECT_EQ(name, "Script_Fragments_______evil___X_ y_18.zip");

    const auto zip = send("GET", "/FRONTEND/PROCESS/9302/AMSISCRIPTFRAGMENTS/DOWNLOAD");
    ASSERT_EQ(zip.status(), 200) << zip.bytes.substr(0, 300);
    EXPECT_EQ(zip.header("Content-Disposition"), "attachment; filename=\"" + name + "\"");
    EXPECT_FALSE(zip.header("X").has_value());
    EXPECT_EQ(vqtest::readEncryptedZip(save(zip.body()), kFragmentsPassword), "______evil___X_ y_18_80.txt=lab\n");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path() / "VQ"));
}

TEST_F(FrontendAmsiRoutes, MissingHiddenAndFragmentlessProcesses)
{
    struct Case
    {
        const char* what;
        const char* process;
        const char* user;
        int status;
    };
    // bob holds the routes' rights here, so that only his groups keep him out.
    authorization.withoutRights.clear();
    for (const Case& c : {
             Case{"no fragments", "9301", webtest::aliceUuid, 404},
             Case{"unknown process", "777", webtest::aliceUuid, 404},
             Case{"past 64 bits", "99999999999999999999", webtest::aliceUuid, 400},
             Case{"a group bob may not see", "9300", webtest::bobUuid, 403},
             Case{"bob's own group", "9302", webtest::bobUuid, 200},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            send("GET", std::string("/FRONTEND/PROCESS/") + c.process + "/AMSISCRIPTFRAGMENTS", "", c.user).status(),
            c.status);
        EXPECT_EQ(
            send("GET", std::string("/FRONTEND/PROCESS/") + c.process + "/AMSISCRIPTFRAGMENTS/DOWNLOAD", "", c.user)
                .status(),
            c.status);
    }
    // Without the downloads' right the routes are refused before anything is read.
    authorization.withoutRights.insert(webtest::aliceUuid);
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESS/9300/AMSISCRIPTFRAGMENTS").status(), 403);
}

TEST_F(FrontendAmsiRoutes, AnArchiveThatCannotBeBuiltAnswers500AndLeavesNothing)
{
    // The folder of the downloads is a file: no working folder can be made.
    const std::filesystem::path blocked = temporary.path() / "blocked";
    std::ofstream(blocked) << "x";
    web::FrontendConsoleServices services = baseServices();
    services.temporaryRoot = blocked;
    services.downloadArchivePassword = [] { return std::string(kFragmentsPassword); };
    rebind(services);
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESS/9300/AMSISCRIPTFRAGMENTS/DOWNLOAD").status(), 500);
    EXPECT_TRUE(world.database.log.contains("Failed to create temporary directory for script fragments zip"));

    // A password the archive cannot use fails the build, and its folder goes.
    web::FrontendConsoleServices unusable = baseServices();
    unusable.downloadArchivePassword = [] { return std::string(200, 'p'); };
    rebind(unusable);
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESS/9300/AMSISCRIPTFRAGMENTS/DOWNLOAD").status(), 500);
    EXPECT_TRUE(world.database.log.contains("Failed to create script fragments zip. Failed creating archive"));
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path() / "VQ"));

    // Without the downloads' password the routes are not offered.
    rebind(baseServices());
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESS/9300/AMSISCRIPTFRAGMENTS").status(), 503);
}

}  // namespace
