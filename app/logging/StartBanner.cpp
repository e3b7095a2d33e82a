/*
 * Gathers facts about the build and the machine and renders them as the text that opens a log
 * file. Collecting and formatting are separate, so the text can also be made from a
 * StartBannerInfo filled in by hand. A fact that cannot be read does not stop the banner: it stays
 * empty or 0.
 */
#include "app/logging/StartBanner.h"

#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "common/utils/ProductIdentity.h"

#ifndef VQ_NPM_VERSION
#define VQ_NPM_VERSION "unknown"
#endif

namespace utils
{

namespace
{

std::string cpuName()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
        {
            // "model name : X 3" gives "X 3". Without a colon, npos + 1 wraps to 0 and the search
            // starts at the beginning of the line.
            const auto start = line.find_first_not_of(" \t", line.find(':') + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return {};
}

// The telemetry identity when no configuration is at hand: the SHA-1 of the computer's name in hex.
std::string machineDigest()
{
    // The zero fill and the size less one keep the name terminated even if gethostname cuts it
    // short.
    char name[256] = {};
    std::string host = ::gethostname(name, sizeof name - 1) == 0 ? name : "_UnknownMachineName_";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(host.data(), host.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return {};
    std::string hex;
    // Two digits per byte keep leading zeros (10 gives "0a"), so the 20 bytes of a SHA-1 always
    // make 40 characters.
    for (unsigned i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

}  // namespace

std::string formatStartBanner(const StartBannerInfo& info)
{
    const char* kind = info.telemetryKind == 0 ? "Agent" : info.telemetryKind == 1 ? "Server" : "Other";
    // Memory is divided in whole numbers: 16,384 MiB prints as 16GB, 15,900 as 15GB and an unknown
    // amount as 0GB.
    return fmt::format("Version: {}.{}.{} ({} {})\nCompiled with: {} Version: {}\nNpm: {}\n"
                       "HardwareInfo: CPU: {}, cores: {}, RAM: {}GB\nTelemetryId: {} {}\n",
                       info.major, info.minor, info.build, info.buildDate, info.buildTime, info.compilerName,
                       info.compilerVersion, info.npmVersion, info.cpuName, info.cores,
                       info.memoryMiB.value_or(0) / 1000, kind, info.telemetryId);
}

StartBannerInfo collectStartBannerInfo()
{
    StartBannerInfo info;
    // Parts that do not parse keep the 0 they start with.
    std::sscanf(std::string(kProductFullVersion).c_str(), "%d.%d.%d", &info.major, &info.minor, &info.build);
    info.buildDate = __DATE__;
    info.buildTime = __TIME__;
    info.compilerName = "GCC";
    info.compilerVersion = __VERSION__;
    info.npmVersion = VQ_NPM_VERSION;
    info.cpuName = cpuName();
    info.cores = std::thread::hardware_concurrency();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot tell, and memoryMiB then stays empty. The casts
    // come before the product so that it is not computed in a 32-bit long.
    if (pages > 0 && pageSize > 0)
        info.memoryMiB =
            static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / (1024 * 1024);
    info.telemetryKind = 1;
    info.telemetryId = machineDigest();
    return info;
}

std::string formatStartBanner()
{
    return formatStartBanner(collectStartBannerInfo());
}

}  // namespace utils
