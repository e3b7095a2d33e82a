#include <string>

#include <gtest/gtest.h>

#include "IngestionTestSupport.h"
#include "events/ingestion/BundleStorageLimits.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::readBundleDecodeLimits;

namespace
{

TEST(BundleDecodeLimitsTest, ReadFromTheServerSettings)
{
    struct Case
    {
        const char* what;
        std::string ini;
        std::uint64_t maxBundleSize;
        std::uint64_t maxDecodedMemory;
    };
    const Case cases[] = {
        {"defaults", "", 64ull << 20, 1ull << 30},
        {"both set", "[Server]\nMaxBundleSizeBytes=1000\nMaxBundleDecodedMemoryBytes=50000\n", 1000, 50000},
        {"a limit below 1 keeps the default", "[Server]\nMaxBundleSizeBytes=0\nMaxBundleDecodedMemoryBytes=-5\n",
         64ull << 20, 1ull << 30},
    };
    for (const auto& c : cases)
    {
        vqtest::TempDir dir{"vq-decode-limits"};
        vqtest::RecordingReporter reporter;
        ingestiontest::TestConfiguration configuration(dir.path(), c.ini, reporter);
        const bundle::BundleDecodeLimits limits = readBundleDecodeLimits(*configuration.manager);
        EXPECT_EQ(limits.maxBundleSize, c.maxBundleSize) << c.what;
        EXPECT_EQ(limits.maxDecodedMemory, c.maxDecodedMemory) << c.what;
    }
}

}  // namespace
