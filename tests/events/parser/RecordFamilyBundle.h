#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/IpAddress.h"
#include "common/utils/Ticks.h"
#include "support/BundleBuilder.h"
#include "support/RecordingReporter.h"

// What the tests of the record families share: a bundle whose records run inside one defined process,
// and the refusals the parser logged, without the diagnostics tail every line carries.
namespace record_family_testing
{

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kBundleTime = 1'700'000'000;
constexpr std::uint32_t kPid = 4100;
constexpr std::uint32_t kOtherPid = 4200;
constexpr std::uint32_t kUnknownPid = 4300;
constexpr std::uint32_t kUnknownPathId = 4000;

inline std::int64_t ticksOf(utils::TimePoint time)
{
    return time.time_since_epoch().count();
}

// A UUID field's 16 bytes as the UUID they stand for.
inline boost::uuids::uuid uuidOf(const std::string& bytes)
{
    boost::uuids::uuid uuid{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), uuid.size()), uuid.begin());
    return uuid;
}

inline utils::IpAddress v4(std::array<std::uint8_t, 4> bytes, std::uint16_t port)
{
    return {bytes, port};
}

// An IPv6 address field whose only non-zero byte is the last.
inline std::string v6Bytes(std::uint8_t last)
{
    std::string bytes(16, '\0');
    bytes[15] = static_cast<char>(last);
    return bytes;
}

// The time, the image path of two processes, both processes, and kPid as the current process.
struct ProcessBundle
{
    ProcessBundle()
    {
        bundle.timestamp(kBundleTime)
            .process(kPid, image, kBundleTime - 60)
            .process(kOtherPid, image, kBundleTime - 30);
        bundle.pid(kPid);
    }

    vqtest::BundleBuilder bundle;
    std::uint32_t image = bundle.addPath(1, "\\Program Files\\app.exe");
};

// The message part of each Error line ("invalid X" of "invalid X, event type ..., build number (0).").
inline std::vector<std::string> refusals(const vqtest::RecordingReporter& reporter)
{
    std::vector<std::string> messages;
    for (const auto& [level, text] : reporter.lines())
        if (level == Error)
            messages.push_back(text.substr(0, text.find(", event type ")));
    return messages;
}

}  // namespace record_family_testing
