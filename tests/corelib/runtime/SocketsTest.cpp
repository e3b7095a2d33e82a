/*
 * Runs the socket calls over real loopback traffic and checks their results together with the
 * error numbers they leave. Resolved address lists feed sockOpen, then connect or bind, then the
 * timed sends and receives, while AddressList frees each list when its scope ends. The last error
 * number is shared state, so a test reads it right after the call it belongs to. SocketSet waits
 * are tried with a plain time-out, with a spent deadline and with the wake-up connection, which
 * has to be opened before it is signalled and closed at the end.
 */
#include "corelib/runtime/Sockets.h"
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/SocketSet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <string>

#include "support/FreePort.h"
#include "support/ScriptPeer.h"

namespace
{

// An echo peer in Python: answers every chunk it reads with "echo:" and the chunk.
const char* kEchoPeer = "import socket\n"
                        "s = socket.socket()\n"
                        "s.bind((\"127.0.0.1\", 0))\n"
                        "s.listen(1)\n"
                        "print(s.getsockname()[1], flush=True)\n"
                        "c, _ = s.accept()\n"
                        "while True:\n"
                        "    data = c.recv(65536)\n"
                        "    if not data:\n"
                        "        break\n"
                        "    c.sendall(b\"echo:\" + data)\n";

// Owns one address list and frees it at scope end, which also covers an ASSERT that returns early.
// Keep a single owner per list: two holders of the same pointer would both free it.
struct AddressList
{
    corelib::SocketAddress* list;
    ~AddressList() { corelib::sockAddressListFree(list); }
};

TEST(RuntimeSockets, ResolvesAndFormatsAddresses)
{
    AddressList v4{corelib::sockResolve(u"127.0.0.1", 8443, corelib::kResolveStream | corelib::kResolveNumeric)};
    ASSERT_NE(v4.list, nullptr);
    EXPECT_EQ(corelib::sockAddressKind(v4.list), 1);
    std::uint16_t port = 0;
    // The bytes come in network order, so 127 is at index 0 and the final 1 at index 3, while the
    // port comes back as the plain number 8443.
    const std::uint8_t* bytes = corelib::sockAddressIPv4(v4.list, &port);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[3], 1);
    char16_t text[64];
    ASSERT_NE(corelib::sockAddressToText(v4.list, text, 64, &port), nullptr);
    EXPECT_EQ(std::u16string(text), u"127.0.0.1");
    // Asking an IPv4 entry for its IPv6 bytes is an error, not a conversion: the result is null
    // and the error number says invalid argument.
    EXPECT_EQ(corelib::sockAddressIPv6(v4.list, &port), nullptr);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);

    AddressList v6{corelib::sockResolve(u"::1", 80, corelib::kResolveIPv6 | corelib::kResolveNumeric)};
    ASSERT_NE(v6.list, nullptr);
    EXPECT_EQ(corelib::sockAddressKind(v6.list), 2);
    ASSERT_NE(corelib::sockAddressToText(v6.list, text, 64, &port), nullptr);
    EXPECT_EQ(std::u16string(text), u"::1");
    EXPECT_EQ(port, 80);
    // "::1" needs four units with its terminator, so a buffer of three is refused.
    EXPECT_EQ(corelib::sockAddressToText(v6.list, text, 3, &port), nullptr);

    AddressList copy{corelib::sockAddressListCopy(v4.list)};
    ASSERT_NE(copy.list, nullptr);
    // The copy has its own address bytes, not a pointer into v4. That is what lets both holders
    // free their lists independently.
    EXPECT_NE(copy.list->address, v4.list->address);
    EXPECT_EQ(copy.list->length, v4.list->length);
    EXPECT_EQ(copy.list->family, v4.list->family);

    // The numeric flag takes only literal addresses, so a host name yields null.
    EXPECT_EQ(corelib::sockResolve(u"no-such-host.invalid", 80, corelib::kResolveNumeric), nullptr);
    EXPECT_EQ(corelib::sockAddressKind(nullptr), -1);
}

TEST(RuntimeSockets, TalksToARealPeerWithTimeouts)
{
    // The script binds port 0, prints the port it was given and accepts a single connection. It
    // leaves its loop once the client ends its sending side.
    vqtest::ScriptPeer peer({"/usr/bin/python3", "-c", kEchoPeer});
    AddressList target{
        corelib::sockResolve(u"127.0.0.1", peer.port(), corelib::kResolveStream | corelib::kResolveNumeric)};
    ASSERT_NE(target.list, nullptr);
    const int socket = corelib::sockOpen(target.list);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(corelib::sockConnectTimed(socket, target.list, 10'000), 0);
    EXPECT_EQ(corelib::sockSetIntOption(socket, corelib::kSockNoDelay, 1), 0);
    // An empty send succeeds with 0 and puts nothing on the stream, so the peer's answer below is
    // still exactly "echo:hello".
    EXPECT_EQ(corelib::sockSendTimed(socket, "x", 0, 0, 10'000), 0);
    ASSERT_EQ(corelib::sockSendTimed(socket, "hello", 5, 0, 10'000), 5);
    std::string reply;
    char buffer[64];
    // TCP may deliver the ten bytes, five of "echo:" and five of "hello", in several pieces, so
    // they are gathered until all are there. The ASSERT ends the test on a close (0) or a failure
    // (-1) instead of looping on.
    while (reply.size() < 10)
    {
        const int got = corelib::sockReceiveTimed(socket, buffer, sizeof buffer, 0, 10'000);
        ASSERT_GT(got, 0);
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(reply, "echo:hello");

    // Nothing more comes: the wait ends with a time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(corelib::sockReceiveTimed(socket, buffer, sizeof buffer, 0, 50), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorTimedOut);
    // The bound lies 10 ms under the requested 50 ms to leave room for clock rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    // A non-blocking receive with nothing there would block.
    EXPECT_EQ(corelib::sockReceive(socket, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorWouldBlock);

    // Direction 1 ends only the sending side. The peer then reads an empty chunk and exits, and
    // this side can still receive that close as 0. Direction 7 does not exist and is refused.
    EXPECT_EQ(corelib::sockShutdown(socket, 1), 0);
    EXPECT_EQ(corelib::sockReceiveTimed(socket, buffer, sizeof buffer, 0, 10'000), 0);  // the peer closed
    EXPECT_EQ(corelib::sockShutdown(socket, 7), -1);
    EXPECT_EQ(corelib::sockClose(socket), 0);
}

TEST(RuntimeSockets, RefusedConnectsEndAtOnce)
{
    const std::uint16_t closed = vqtest::freeLocalPort();
    AddressList target{corelib::sockResolve(u"127.0.0.1", closed, corelib::kResolveStream | corelib::kResolveNumeric)};
    ASSERT_NE(target.list, nullptr);
    const int socket = corelib::sockOpen(target.list);
    ASSERT_GE(socket, 0);
    const auto start = std::chrono::steady_clock::now();
    // Nobody listens on this port, so the connect is refused. The limit is 60 seconds and the
    // check below allows 30, so passing shows that the refusal ended the wait and not the
    // time-out.
    EXPECT_EQ(corelib::sockConnectTimed(socket, target.list, 60'000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorRefused);
    corelib::sockClose(socket);
}

TEST(RuntimeSockets, OptionsSetsAndDeadlines)
{
    AddressList any{corelib::sockResolve(u"127.0.0.1", 0, corelib::kResolveStream | corelib::kResolveNumeric)};
    const int socket = corelib::sockOpen(any.list);
    ASSERT_GE(socket, 0);
    EXPECT_EQ(corelib::sockSetIntOption(socket, corelib::kSockReuseAddress, 1), 0);
    EXPECT_EQ(corelib::sockSetIntOption(socket, corelib::kSockReceiveBuffer, 65536), 0);
    // Plants an unrelated error number to show that the refused options 4 and 5 leave it alone. A
    // null value, by contrast, replaces it with invalid argument.
    corelib::setLastErrorNumber(corelib::kErrorDiskFull);
    EXPECT_EQ(corelib::sockSetIntOption(socket, 4, 1), -1);
    EXPECT_EQ(corelib::sockSetIntOption(socket, 5, 1), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorDiskFull);  // left as it was
    EXPECT_EQ(corelib::sockSetOption(socket, corelib::kSockNoDelay, nullptr, 4), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);

    corelib::SocketSet sets;
    // Adds 65 numbers, 1000 to 1064, to a set that holds 64 of a kind: 1063 is the last one kept
    // and 1064 is dropped. They are only looked up, never waited on, so they need not be open
    // sockets.
    for (int i = 0; i < 65; ++i)
        sets.add(corelib::SocketSet::kRead, 1000 + i);
    EXPECT_TRUE(sets.contains(corelib::SocketSet::kRead, 1063));
    EXPECT_FALSE(sets.contains(corelib::SocketSet::kRead, 1064));

    // A deadline whose budget is spent ends the next wait at once.
    corelib::WaitDeadline spent;
    // With started set, the budget counts from startMs instead of from this wait, so the 1000 ms
    // are long used up.
    spent.started = true;
    spent.startMs = 0;  // the clock's start: long ago
    corelib::SocketSet idle;
    idle.add(corelib::SocketSet::kRead, socket);
    // A set's wait reports a time-out as 0 plus the error number, whereas sockReceiveTimed returns
    // -1 for it.
    EXPECT_EQ(idle.wait(1000, &spent), 0);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorTimedOut);
    corelib::sockClose(socket);
}

// A datagram sent to a group on the loopback interface reaches the socket that joined it.
TEST(RuntimeSockets, JoinsAndLeavesMulticastGroups)
{
    const std::uint32_t kFlags = corelib::kResolveDatagram | corelib::kResolveNumeric;
    AddressList group{corelib::sockResolve(u"239.255.42.99", 0, kFlags)};
    AddressList any{corelib::sockResolve(u"0.0.0.0", 0, kFlags | corelib::kResolvePassive)};
    ASSERT_NE(group.list, nullptr);
    ASSERT_NE(any.list, nullptr);
    const int receiver = corelib::sockOpen(any.list);
    ASSERT_GE(receiver, 0);
    ASSERT_EQ(corelib::sockBind(receiver, any.list), 0);
    // The receiver was bound to port 0, so the port the system chose has to be read back before
    // the sender's target can be resolved.
    AddressList bound{corelib::sockLocalAddress(receiver)};
    std::uint16_t port = 0;
    ASSERT_NE(corelib::sockAddressIPv4(bound.list, &port), nullptr);
    // The record points at the group's address instead of holding it, so group must outlive each
    // use of membership. The interface address is in network byte order.
    const corelib::SocketGroupMembership membership{group.list, htonl(INADDR_LOOPBACK)};
    ASSERT_EQ(corelib::sockSetOption(receiver, corelib::kSockJoinGroup, &membership, sizeof membership), 0);

    AddressList target{corelib::sockResolve(u"239.255.42.99", port, kFlags)};
    const int sender = corelib::sockOpen(target.list);
    ASSERT_GE(sender, 0);
    // The sender has to use the loopback interface too, or the datagram would leave by another one
    // and miss the receiver. This is set before the connect, which picks the route.
    EXPECT_EQ(
        corelib::sockSetIntOption(sender, corelib::kSockMulticastInterface, static_cast<int>(htonl(INADDR_LOOPBACK))),
        0);
    EXPECT_EQ(corelib::sockSetIntOption(sender, corelib::kSockMulticastLoop, 1), 0);
    EXPECT_EQ(corelib::sockSetIntOption(sender, corelib::kSockMulticastTtl, 1), 0);
    // Connecting a datagram socket only fixes its destination, which lets sockSendTimed work
    // without an address.
    ASSERT_EQ(corelib::sockConnect(sender, target.list), 0);
    EXPECT_EQ(corelib::sockSendTimed(sender, "group", 5, 0, 1000), 5);
    char buffer[16] = {};
    EXPECT_EQ(corelib::sockReceiveTimed(receiver, buffer, sizeof buffer, 0, 5000), 5);
    EXPECT_EQ(std::string(buffer, 5), "group");

    EXPECT_EQ(corelib::sockSetOption(receiver, corelib::kSockLeaveGroup, &membership, sizeof membership), 0);
    // The first leave ended the membership, so a second one has nothing to leave and fails.
    EXPECT_EQ(corelib::sockSetOption(receiver, corelib::kSockLeaveGroup, &membership, sizeof membership), -1);
    // Records that are no group address of either family, and a value too short to hold the record.
    std::uint8_t shortAddress[8] = {};
    // Claims to be IPv4 but has only 8 bytes, fewer than an IPv4 socket address takes. It lives on
    // the stack, so it must not go into an AddressList.
    corelib::SocketAddress truncated;
    truncated.address = shortAddress;
    truncated.length = sizeof shortAddress;
    truncated.family = AF_INET;
    for (const corelib::SocketGroupMembership& bad :
         {corelib::SocketGroupMembership{&truncated, 0}, corelib::SocketGroupMembership{nullptr, 0}})
    {
        EXPECT_EQ(corelib::sockSetOption(receiver, corelib::kSockJoinGroup, &bad, sizeof bad), -1);
        EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);
    }
    // The record itself is good here, but the stated size of 8 is too small to cover it.
    EXPECT_EQ(corelib::sockSetOption(receiver, corelib::kSockJoinGroup, &membership, 8), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);
    corelib::sockClose(sender);
    corelib::sockClose(receiver);
}

TEST(RuntimeSockets, TheWakeUpConnectionEndsWaits)
{
    ASSERT_EQ(corelib::sockWakeupOpen(), 0);
    ASSERT_GE(corelib::sockWakeupSocket(), 0);
    EXPECT_EQ(corelib::sockWakeupOpen(), 0);  // once
    AddressList any{corelib::sockResolve(u"127.0.0.1", 0, corelib::kResolveStream | corelib::kResolveNumeric)};
    const int listening = corelib::sockOpen(any.list);
    ASSERT_EQ(corelib::sockBind(listening, any.list), 0);
    ASSERT_EQ(corelib::sockListen(listening, 1), 0);

    corelib::SocketSet quiet;
    quiet.add(corelib::SocketSet::kRead, listening);
    EXPECT_EQ(quiet.wait(20, nullptr), 0);  // nothing happens: a time-out
    // The signal comes before the wait starts and has to stay pending until then. The wait then
    // ends with -1, well before its 60 seconds, although the listening socket is still quiet.
    corelib::sockWakeupSignal();
    const auto start = std::chrono::steady_clock::now();
    corelib::SocketSet woken;
    woken.add(corelib::SocketSet::kRead, listening);
    EXPECT_EQ(woken.wait(60'000, nullptr), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    corelib::sockWakeupClose();
    EXPECT_EQ(corelib::sockWakeupSocket(), -1);
    corelib::SocketSet after;
    after.add(corelib::SocketSet::kRead, listening);
    // With the wake-up connection closed, a quiet wait runs into its time-out again and returns 0,
    // not -1.
    EXPECT_EQ(after.wait(20, nullptr), 0);
    corelib::sockClose(listening);
}

}  // namespace
