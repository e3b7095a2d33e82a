/*
 * Checks the banner text against a hand-filled description of a build and machine, then checks the
 * description collected from the machine running the test.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/logging/StartBanner.h"

TEST(StartBanner, FormatsTheBuildAndTheMachine)
{
    utils::StartBannerInfo info;
    info.major = 3;
    info.minor = 2;
    info.build = 6164;
    info.buildDate = "Sep 28 2026";
    info.buildTime = "21:11:37";
    info.compilerName = "GCC";
    info.compilerVersion = "12.2.0";
    info.npmVersion = "10.2.4";
    info.cpuName = "Test CPU";
    info.cores = 8;
    // Whole gigabytes are printed, rounded down: 15,999 / 1024 is about 15.6 and gives 15GB.
    info.memoryMiB = 15'999;
    info.telemetryKind = 1;
    info.telemetryId = "abc";
    EXPECT_EQ(utils::formatStartBanner(info),
              "Version: 3.2.6164 (Sep 28 2026 21:11:37)\nCompiled with: GCC Version: 12.2.0\nNpm: 10.2.4\n"
              "HardwareInfo: CPU: Test CPU, cores: 8, RAM: 15GB\nTelemetryId: Server abc\n");

    // An unknown memory size prints as 0GB. Kind 0 is Agent, 1 is Server, and a number without a
    // name, such as 7, becomes Other.
    info.memoryMiB.reset();
    info.telemetryKind = 0;
    EXPECT_NE(utils::formatStartBanner(info).find("RAM: 0GB\nTelemetryId: Agent abc\n"), std::string::npos);
    info.telemetryKind = 7;
    EXPECT_NE(utils::formatStartBanner(info).find("TelemetryId: Other abc\n"), std::string::npos);
}

TEST(StartBanner, ThisMachineIdentifiesByTheDigestOfItsName)
{
    const auto info = utils::collectStartBannerInfo();
    EXPECT_EQ(info.major, 3);
    EXPECT_EQ(info.telemetryKind, 1);
    // A SHA-1 digest is 20 bytes, hence 40 hexadecimal digits.
    EXPECT_EQ(info.telemetryId.size(), 40u);
    // The same digest from openssl over the host name.
    std::FILE* pipe = ::popen("printf %s \"$(cat /proc/sys/kernel/hostname)\" | openssl sha1 -r", "r");
    ASSERT_NE(pipe, nullptr);
    // One byte more than the digits read, so that the zero-filled array stays terminated.
    char digest[41] = {};
    ASSERT_EQ(std::fread(digest, 1, 40, pipe), 40u);
    ::pclose(pipe);
    EXPECT_EQ(info.telemetryId, digest);
}
