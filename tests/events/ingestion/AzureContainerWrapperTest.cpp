/*
 * Tests how the wrapper turns refusals into exceptions and how it connects. The first part calls
 * the static check() with made-up results and needs no service; the fixture's tests build wrappers
 * against an emulator, each test with a container name of its own, and are skipped when no
 * emulator is set up. Constructing a wrapper already connects and creates the container, so
 * connect failures are expected from the constructor.
 */
#include "events/ingestion/AzureContainerWrapper.h"

#include <string>

#include <gtest/gtest.h>

#include "AzuriteTestSupport.h"
#include "common/utils/SystemTimeSource.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/IAzureBlobClient.h"
#include "support/FreePort.h"
#include "support/RecordingReporter.h"

using events::AzureBlobStorageBlobNotFoundException;
using events::AzureBlobStorageException;
using events::AzureBlobStorageServerBusyException;
using events::AzureContainerWrapper;

namespace azure_container_wrapper_test
{

enum class Thrown
{
    Busy,
    NotFound,
    Other,
};

// The two specific exceptions are caught before the general one, which would otherwise take them
// too. If nothing is thrown the failure is recorded here, because the returned Other alone would
// pass where Other is expected.
Thrown thrownBy(const std::string& code)
{
    try
    {
        AzureContainerWrapper::check(false, {code, "Name", "text"}, "save");
    }
    catch (const AzureBlobStorageServerBusyException&)
    {
        return Thrown::Busy;
    }
    catch (const AzureBlobStorageBlobNotFoundException&)
    {
        return Thrown::NotFound;
    }
    catch (const AzureBlobStorageException&)
    {
        return Thrown::Other;
    }
    ADD_FAILURE() << "nothing thrown for " << code;
    return Thrown::Other;
}

TEST(AzureContainerWrapperCheckTest, TheStatusCodeAloneChoosesTheException)
{
    struct Case
    {
        std::string code;
        Thrown expected;
    };
    // The code is compared as a whole: "5030" and "503 " begin with 503 but don't select the busy
    // exception, and codes that are no HTTP status, such as transport or an empty one, give the
    // general one.
    for (const Case& c : {Case{"503", Thrown::Busy}, Case{"404", Thrown::NotFound}, Case{"500", Thrown::Other},
                          Case{"409", Thrown::Other}, Case{"403", Thrown::Other}, Case{"5030", Thrown::Other},
                          Case{"503 ", Thrown::Other}, Case{"transport", Thrown::Other}, Case{"", Thrown::Other}})
        EXPECT_EQ(thrownBy(c.code), c.expected) << c.code;

    // With success passed as true the code plays no part, not even 503.
    EXPECT_NO_THROW(AzureContainerWrapper::check(true, {"503", "ServerBusy", "busy"}, "save"));
    try
    {
        AzureContainerWrapper::check(false, {"404", "BlobNotFound", "The specified blob does not exist."}, "load");
        FAIL();
    }
    catch (const AzureBlobStorageBlobNotFoundException& e)
    {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "AzureContainerWrapper::load code:404 code_name:BlobNotFound message:The specified blob does not exist."))
            << e.what();
    }
}

class AzureContainerWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto found = ingestiontest::emulatorSettings();
        if (!found)
            GTEST_SKIP() << ingestiontest::kNoEmulator;
        settings = *found;
        // A fresh name lets a test see the container being created; with a fixed one, an earlier
        // run's container could be found.
        settings.containerName = ingestiontest::uniqueContainerName("wrapper");
    }

    events::AzureBlobStorageConfig settings;
    vqtest::RecordingReporter reporter;
    utils::SystemTimeSource time;
};

TEST_F(AzureContainerWrapperTest, CreatesTheContainerOnceAndAcceptsItWhenItExists)
{
    AzureContainerWrapper first(settings, reporter, time);
    EXPECT_TRUE(
        reporter.contains("AzureContainerWrapper: connect " + settings.accountName + " to " + settings.blobEndpoint));
    // This has to be checked before the second wrapper is built, since the reporter keeps the
    // messages of both.
    EXPECT_FALSE(reporter.contains("container already exists"));
    AzureContainerWrapper second(settings, reporter, time);
    EXPECT_TRUE(reporter.contains("AzureContainerWrapper: container already exists: " + settings.containerName));
    EXPECT_FALSE(reporter.contains(settings.accountKey)) << "the key is never logged";
}

TEST_F(AzureContainerWrapperTest, ConnectFailuresThrowWithTheConnectLabel)
{
    struct Case
    {
        const char* what;
        std::function<void(events::AzureBlobStorageConfig&)> change;
        const char* expectedText;
    };
    const std::uint16_t closedPort = vqtest::freeLocalPort();
    // Each case spoils one setting. A refusal by the service carries its HTTP status, a connection
    // that isn't made gives transport, and settings that can't be used give invalid.
    const Case cases[] = {
        {"another key",
         [](auto& s) { s.accountKey = "b3RoZXIta2V5LW9mLXRoZS1zYW1lLWxlbmd0aC0wMTIzNDU2Nzg5MDEyMzQ1Ng=="; },
         "code:403 code_name:AuthorizationFailure"},
        {"an invalid container name", [](auto& s) { s.containerName = "No_Such"; }, "code:400"},
        {"nobody listening",
         [&](auto& s) { s.blobEndpoint = "127.0.0.1:" + std::to_string(closedPort) + "/" + s.accountName; },
         "code:transport"},
        {"a key that is not Base64", [](auto& s) { s.accountKey = "not base64!"; }, "code:invalid"},
        {"a scheme against useHttps", [](auto& s) { s.blobEndpoint = "https://" + s.blobEndpoint; }, "code:invalid"},
    };
    for (const Case& c : cases)
    {
        // Changing a copy keeps one case's fault out of the next. ADD_FAILURE instead of FAIL lets
        // the remaining cases run after an unexpected connect.
        auto changed = settings;
        c.change(changed);
        try
        {
            AzureContainerWrapper wrapper(changed, reporter, time);
            ADD_FAILURE() << c.what << ": connected";
        }
        catch (const AzureBlobStorageException& e)
        {
            EXPECT_TRUE(
                std::string(e.what()).starts_with("AzureContainerWrapper::connect " + std::string(c.expectedText)))
                << c.what << ": " << e.what();
        }
    }
}

}  // namespace azure_container_wrapper_test
