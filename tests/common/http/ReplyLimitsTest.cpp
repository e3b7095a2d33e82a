#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/http/ReplyLimits.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

TEST(ReplyLimits, SettingsReplaceTheDefaultsOnlyWithSizesAboveZero)
{
    const http::ReplyLimits defaults{100, 200};
    struct Case
    {
        const char* ini;
        std::size_t head;
        std::size_t body;
    };
    const Case cases[] = {
        {"", 100, 200},
        {"[Peer]\nHead=4096\nBody=1048576\n", 4096, 1048576},
        {"[Peer]\nHead=0\nBody=-5\n", 100, 200},
        {"[Peer]\nBody=7\n", 100, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        vqtest::TempDir dir("vq-reply-limits");
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n" << c.ini;
        vqtest::RecordingReporter log;
        utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                  utils::ConfigurationManager::Role::Server);
        const http::ReplyLimits limits = http::readReplyLimits(configuration, "Peer.Head", "Peer.Body", defaults);
        EXPECT_EQ(limits.headBytes, c.head);
        EXPECT_EQ(limits.bodyBytes, c.body);
    }
}

}  // namespace
