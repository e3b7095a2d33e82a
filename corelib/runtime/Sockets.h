#pragma once

#include <cstddef>
#include <cstdint>

namespace corelib
{

// One resolved address; a list is owned by whoever received it and freed with sockAddressListFree.
struct SocketAddress
{
    std::uint8_t* address = nullptr;
    std::uint32_t length = 0;
    std::uint32_t family = 0;
    std::uint32_t socketType = 0;
    std::uint32_t protocol = 0;
    SocketAddress* next = nullptr;
};

// Resolver flags.
inline constexpr std::uint32_t kResolveIPv4 = 0x1;
inline constexpr std::uint32_t kResolveIPv6 = 0x2;
inline constexpr std::uint32_t kResolvePassive = 0x4;
inline constexpr std::uint32_t kResolveNumeric = 0x8;
inline constexpr std::uint32_t kResolveStream = 0x100;
inline constexpr std::uint32_t kResolveDatagram = 0x200;

// Options of sockSetOption.
inline constexpr int kSockNonBlocking = 1;
inline constexpr int kSockReuseAddress = 2;
inline constexpr int kSockIPv6Only = 3;
inline constexpr int kSockMulticastInterface = 6;
inline constexpr int kSockMulticastTtl = 7;
inline constexpr int kSockMulticastLoop = 8;
inline constexpr int kSockJoinGroup = 9;
inline constexpr int kSockLeaveGroup = 10;
inline constexpr int kSockMulticastInterfaceV6 = 11;
inline constexpr int kSockMulticastHops = 12;
inline constexpr int kSockMulticastLoopV6 = 13;
inline constexpr int kSockNoDelay = 14;
inline constexpr int kSockExclusiveAddress = 15;
inline constexpr int kSockReceiveBuffer = 16;
inline constexpr int kSockSendBuffer = 17;

// The value of kSockJoinGroup and kSockLeaveGroup: the group is the first record of the list; the interface
// is an IPv4 address in network byte order for an IPv4 group (0: the system's choice), an interface index for
// an IPv6 one.
struct SocketGroupMembership
{
    const SocketAddress* group = nullptr;
    std::uint32_t interface = 0;
};

// The runtime's socket layer over BSD sockets. Failures answer -1 (or null) and leave a runtime error number
// as the last error: 10 for invalid arguments, 15 for expired waits, 16 for operations that would block,
// else the number of the system's error.
SocketAddress* sockResolve(const char16_t* host, int port, std::uint32_t flags);
SocketAddress* sockAddressNew(const void* address, std::uint32_t length);
SocketAddress* sockAddressListCopy(const SocketAddress* list);
void sockAddressListFree(SocketAddress* list) noexcept;
// 1 IPv4, 2 IPv6, -1 otherwise.
int sockAddressKind(const SocketAddress* record) noexcept;
const std::uint8_t* sockAddressIPv4(const SocketAddress* record, std::uint16_t* port) noexcept;
const std::uint8_t* sockAddressIPv6(const SocketAddress* record, std::uint16_t* port) noexcept;
char16_t* sockAddressToText(const SocketAddress* record, char16_t* buffer, std::size_t capacity, std::uint16_t* port);

int sockOpen(const SocketAddress* record);
int sockClose(int socket);
int sockShutdown(int socket, int how);
int sockBind(int socket, const SocketAddress* record);
int sockListen(int socket, int backlog);
int sockConnect(int socket, const SocketAddress* record);
// Leaves the socket non-blocking; ends as soon as the system reports the outcome.
int sockConnectTimed(int socket, const SocketAddress* record, int milliseconds);
int sockAccept(int listening, SocketAddress** peer);
int sockReceive(int socket, void* buffer, std::size_t size, int flags);
int sockReceiveTimed(int socket, void* buffer, std::size_t size, int flags, int milliseconds);
int sockSendTimed(int socket, const void* data, std::size_t length, int flags, int milliseconds);
// The bound address of a socket as a new record.
SocketAddress* sockLocalAddress(int socket);

int sockSetOption(int socket, int option, const void* value, std::size_t length);
int sockSetIntOption(int socket, int option, int value);
int sockSetRawOption(int socket, int level, int name, std::int32_t value);

// The process-wide wake-up connection that ends every wait while it is open: 0, or the number of the step
// that failed.
int sockWakeupOpen();
void sockWakeupClose();
// Makes every wait that runs now return (the wake-up socket becomes readable).
void sockWakeupSignal();
// The socket that waits watch, or -1.
int sockWakeupSocket() noexcept;

}  // namespace corelib
