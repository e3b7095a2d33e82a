#pragma once

#include <optional>
#include <string>

namespace utils
{

// What the first lines of every log file say about the program and the machine.
struct StartBannerInfo
{
    int major = 0;
    int minor = 0;
    int build = 0;
    std::string buildDate;
    std::string buildTime;
    std::string compilerName;
    std::string compilerVersion;
    std::string npmVersion;
    std::string cpuName;
    unsigned cores = 0;
    std::optional<unsigned long long> memoryMiB;
    int telemetryKind = 1;
    std::string telemetryId;
};

std::string formatStartBanner(const StartBannerInfo& info);

// This build and this machine.
StartBannerInfo collectStartBannerInfo();
std::string formatStartBanner();

}  // namespace utils
