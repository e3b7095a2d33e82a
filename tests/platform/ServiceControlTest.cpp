/*
 * Checks the texts and the transport by which a service reports to systemd. One test binds real
 * datagram sockets and reads back what was sent; the others compare formatted text only, for
 * status changes and for a unit file. The sockets are bound before anything is sent, because a
 * datagram needs a receiver that already exists.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/SdNotify.h"
#include "platform/ServiceControl.h"

namespace
{

TEST(SdNotify, SendsOneDatagramToAPathOrAbstractSocket)
{
    std::string path = (std::filesystem::temp_directory_path() / ("vq-notify-" + std::to_string(::getpid()))).string();
    std::string abstractName = "@vq-notify-abstract-" + std::to_string(::getpid());
    for (const std::string& name : {path, abstractName})
    {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        // The length counts the name's bytes exactly: in an abstract address every byte within the
        // length belongs to the name, so trailing zeros would make it a different socket.
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0) << name;

        EXPECT_TRUE(platform::SdNotify(name).notify("READY=1\nSTATUS=Running"));
        char buffer[256] = {};
        // A local datagram is already queued when the send returns, so there is no need to wait,
        // and a missing one fails the test instead of hanging it. A single receive takes a single
        // datagram, so both lines must have come in one.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        EXPECT_EQ(std::string(buffer, n > 0 ? std::size_t(n) : 0), "READY=1\nSTATUS=Running") << name;
        ::close(fd);
    }
    ::unlink(path.c_str());
    // Nobody listening: a failure, not a silent success.
    EXPECT_FALSE(platform::SdNotify(path).notify("READY=1"));
    // No socket at all: the console, where notifications go nowhere.
    EXPECT_TRUE(platform::SdNotify("").notify("READY=1"));
}

TEST(ServiceControl, StatusNotifications)
{
    struct Case
    {
        std::uint32_t state;
        std::uint32_t exitCode;
        std::uint32_t waitHint;
        const char* text;
    };
    // Wait hints go from milliseconds to microseconds, 1000 becoming 1000000, and a hint of 0 adds
    // no timeout line.
    const Case cases[] = {
        {platform::ServiceStartPending, 0, 0, "STATUS=Starting"},
        {platform::ServiceRunning, 0, 0, "READY=1\nSTATUS=Running"},
        {platform::ServicePausePending, 0, 1000, "STATUS=Pausing\nEXTEND_TIMEOUT_USEC=1000000"},
        {platform::ServicePaused, 0, 0, "STATUS=Paused"},
        {platform::ServiceStopPending, 0, 1000, "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=1000000"},
        {platform::ServiceStopped, 1066, 0, "STOPPING=1\nSTATUS=Stopped (exit code 1066)"},
    };
    for (const Case& c : cases)
    {
        platform::ServiceStatus status;
        status.currentState = c.state;
        status.win32ExitCode = c.exitCode;
        status.waitHint = c.waitHint;
        EXPECT_EQ(platform::serviceStatusNotification(status), c.text);
    }
}

TEST(ServiceControl, UnitFileQuotesTheProgramPath)
{
    platform::ServiceDefinition definition;
    definition.name = "S";
    definition.displayName = "Korvan VQ Server\nExecStartPre=/bin/false";
    definition.programPath = "/opt/my \"vq\"/100%/VqServer";
    std::string unit = platform::formatUnitFile(definition);
    // The quotes around the path hold its space together, inner quotes get a backslash, and the
    // percent sign is doubled because systemd expands specifiers that start with one.
    EXPECT_NE(unit.find("ExecStart=\"/opt/my \\\"vq\\\"/100%%/VqServer\"\n"), std::string::npos) << unit;
    // A line break in a text cannot add a directive.
    EXPECT_EQ(unit.find("\nExecStartPre"), std::string::npos) << unit;
}

}  // namespace
