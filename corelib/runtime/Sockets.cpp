/*
 * Wraps BSD sockets in functions that report failure as -1 or null plus a runtime error number,
 * and keeps addresses as heap-allocated linked records. A caller resolves a name into such a list,
 * opens a socket from one record, binds or connects with it, and frees the list at the end. The
 * timed functions fill a SocketSet, wait for readiness, try the operation and go round again when
 * it would still block. A loopback connection, held in globals under one mutex, lets another
 * thread end those waits by sending a byte through it.
 */
#include "corelib/runtime/Sockets.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/SocketSet.h"
#include "corelib/runtime/Utf8Codec.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace corelib
{

namespace
{

// Guards the wake-up descriptors, so that a signal cannot be sent on a descriptor that another
// thread is just closing and whose number the system may hand out again.
std::mutex g_wakeupMutex;
// The two ends of the loopback connection: a byte sent into the accepted end makes g_wakeupSocket,
// the end that waits watch, readable. Both are -1 while it is closed.
int g_wakeupAccepted = -1;
int g_wakeupSocket = -1;
int g_wakeupResult = 0;
int g_wakeupError = 0;

int failWith(int number)
{
    setLastErrorNumber(number);
    return -1;
}

// Must run straight after the failing system call, since a call in between can overwrite errno.
int failFromErrno()
{
    setLastErrorFromErrno();
    return -1;
}

// The runtime number of a resolver error.
int resolverError(int code)
{
    switch (code)
    {
    case EAI_NONAME:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return kErrorHostUnreachable;
    case EAI_AGAIN:
        return kErrorTimedOut;
    case EAI_MEMORY:
        return kErrorOutOfMemory;
    // The real cause is in errno here, so the code has to be translated before anything else runs
    // after getaddrinfo.
    case EAI_SYSTEM:
        return errorFromErrno(errno);
    default:
        return kErrorInvalidArgument;
    }
}

// Reads a port in network byte order, whatever the machine's own order: bytes 0x1F 0x90 give 0x1F
// << 8 | 0x90 = 8080.
std::uint16_t portOf(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

// Copies the bytes, so the caller's buffer may go away afterwards. Family, socket type and
// protocol stay 0 and are for the caller to fill in; sockOpen and setGroupMembership depend on
// them.
SocketAddress* sockAddressNew(const void* address, std::uint32_t length)
{
    if (address == nullptr || length == 0)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    // Both allocations are tried before the one check. Deleting a null pointer does nothing, so
    // whichever of the two succeeded is released.
    auto* record = new (std::nothrow) SocketAddress;
    auto* bytes = new (std::nothrow) std::uint8_t[length];
    if (record == nullptr || bytes == nullptr)
    {
        delete record;
        delete[] bytes;
        setLastErrorNumber(kErrorOutOfMemory);
        return nullptr;
    }
    std::memcpy(bytes, address, length);
    record->address = bytes;
    record->length = length;
    return record;
}

void sockAddressListFree(SocketAddress* list) noexcept
{
    while (list != nullptr)
    {
        // Read before the record that holds it is deleted.
        SocketAddress* next = list->next;
        delete[] list->address;
        delete list;
        list = next;
    }
}

// Deep copy in the same order, all records or none: a failed allocation frees the copies made so
// far. An empty list gives null as well, so a caller who must tell the two apart has to look at
// its input.
SocketAddress* sockAddressListCopy(const SocketAddress* list)
{
    SocketAddress* head = nullptr;
    // Points at the link to fill next, first head and then the next field of the newest copy, so
    // the first record needs no special case.
    SocketAddress** tail = &head;
    for (; list != nullptr; list = list->next)
    {
        SocketAddress* copy = sockAddressNew(list->address, list->length);
        if (copy == nullptr)
        {
            sockAddressListFree(head);
            return nullptr;
        }
        copy->family = list->family;
        copy->socketType = list->socketType;
        copy->protocol = list->protocol;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

// Turns a host and port into records in the resolver's order. A null host reaches getaddrinfo as
// null, which stands for the loopback address, or for the wildcard address when the passive flag
// is set.
SocketAddress* sockResolve(const char16_t* host, int port, std::uint32_t flags)
{
    char service[17];
    std::snprintf(service, sizeof service, "%i", port);
    std::string name;
    if (host != nullptr)
    {
        try
        {
            name = wideToUtf8(std::u16string_view(host));
        }
        catch (const std::bad_alloc&)
        {
            setLastErrorNumber(kErrorOutOfMemory);
            return nullptr;
        }
    }
    addrinfo hints{};
    const addrinfo* hint = nullptr;
    // Flags of 0 pass no hints, which leaves family and socket type open. Otherwise 0x108 (stream
    // and numeric) gives AF_UNSPEC, AI_NUMERICHOST and SOCK_STREAM. When both bits of a pair are
    // set, IPv6 wins over IPv4 and stream over datagram.
    if (flags != 0)
    {
        hints.ai_family = (flags & kResolveIPv6) != 0 ? AF_INET6 : (flags & kResolveIPv4) != 0 ? AF_INET : AF_UNSPEC;
        hints.ai_flags =
            ((flags & kResolvePassive) != 0 ? AI_PASSIVE : 0) | ((flags & kResolveNumeric) != 0 ? AI_NUMERICHOST : 0);
        hints.ai_socktype = (flags & kResolveStream) != 0     ? SOCK_STREAM
                            : (flags & kResolveDatagram) != 0 ? SOCK_DGRAM
                                                              : 0;
        hint = &hints;
    }
    addrinfo* result = nullptr;
    const int code = ::getaddrinfo(host != nullptr ? name.c_str() : nullptr, service, hint, &result);
    if (code != 0)
        setLastErrorNumber(resolverError(code));
    SocketAddress* head = nullptr;
    SocketAddress** tail = &head;
    // The entries are copied into records of our own, so that a resolved list is freed by
    // sockAddressListFree like the others and the resolver's memory can go back below.
    for (const addrinfo* entry = result; entry != nullptr; entry = entry->ai_next)
    {
        SocketAddress* record = sockAddressNew(entry->ai_addr, static_cast<std::uint32_t>(entry->ai_addrlen));
        if (record == nullptr)
            break;
        record->family = static_cast<std::uint32_t>(entry->ai_family);
        record->socketType = static_cast<std::uint32_t>(entry->ai_socktype);
        record->protocol = static_cast<std::uint32_t>(entry->ai_protocol);
        *tail = record;
        tail = &record->next;
    }
    if (result != nullptr)
        ::freeaddrinfo(result);
    return head;
}

// Judges by the family inside the address bytes, not by the record's family field, which may be
// unset. The bytes must also hold the whole structure: AF_INET with 16 bytes gives 1, with 8 bytes
// -1.
int sockAddressKind(const SocketAddress* record) noexcept
{
    if (record == nullptr || record->address == nullptr || record->length < sizeof(sa_family_t))
        return -1;
    sa_family_t family = 0;
    std::memcpy(&family, record->address, sizeof family);
    if (family == AF_INET && record->length >= sizeof(sockaddr_in))
        return 1;
    if (family == AF_INET6 && record->length >= sizeof(sockaddr_in6))
        return 2;
    return -1;
}

// The result points into the record and lives no longer than it. Its 4 bytes are in network order,
// while the port is converted to host order.
const std::uint8_t* sockAddressIPv4(const SocketAddress* record, std::uint16_t* port) noexcept
{
    if (sockAddressKind(record) != 1)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    if (port != nullptr)
        *port = portOf(record->address + offsetof(sockaddr_in, sin_port));
    return record->address + offsetof(sockaddr_in, sin_addr);
}

// Works like sockAddressIPv4, with 16 address bytes; the pointer again belongs to the record.
const std::uint8_t* sockAddressIPv6(const SocketAddress* record, std::uint16_t* port) noexcept
{
    if (sockAddressKind(record) != 2)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    if (port != nullptr)
        *port = portOf(record->address + offsetof(sockaddr_in6, sin6_port));
    return record->address + offsetof(sockaddr_in6, sin6_addr);
}

char16_t* sockAddressToText(const SocketAddress* record, char16_t* buffer, std::size_t capacity, std::uint16_t* port)
{
    if (buffer == nullptr || capacity == 0)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    // Emptied first, so that the failures below leave an empty string instead of old contents.
    buffer[0] = 0;
    char text[1025];
    const int kind = sockAddressKind(record);
    if (kind < 0 || ::getnameinfo(reinterpret_cast<const sockaddr*>(record->address), record->length, text, sizeof text,
                                  nullptr, 0, NI_NUMERICHOST) != 0)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    if (length + 1 > capacity)
    {
        setLastErrorNumber(kErrorBufferTooSmall);
        return nullptr;
    }
    // The bound includes the terminator. The cast to unsigned char keeps a byte from being
    // sign-extended into a wrong UTF-16 unit.
    for (std::size_t i = 0; i <= length; ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
    if (port != nullptr)
    {
        if (kind == 1)
            sockAddressIPv4(record, port);
        else
            sockAddressIPv6(record, port);
    }
    return buffer;
}

// Needs a record from sockResolve or a copy of one, because records from sockAccept and
// sockLocalAddress carry the family but no socket type. SOCK_CLOEXEC is set in the same call, so
// that no program started by another thread can inherit the descriptor in between.
int sockOpen(const SocketAddress* record)
{
    if (record == nullptr)
        return failWith(kErrorInvalidArgument);
    const int socket = ::socket(static_cast<int>(record->family), static_cast<int>(record->socketType) | SOCK_CLOEXEC,
                                static_cast<int>(record->protocol));
    return socket < 0 ? failFromErrno() : socket;
}

int sockClose(int socket)
{
    if (socket < 0)
        return failWith(kErrorInvalidArgument);
    // Not repeated on EINTR: Linux has released the descriptor by then, and another thread may
    // already own the number.
    return ::close(socket) == 0 ? 0 : failFromErrno();
}

int sockShutdown(int socket, int how)
{
    if (socket < 0)
        return failWith(kErrorInvalidArgument);
    // Other values become -1, which the system refuses as an invalid argument, so the caller gets
    // an ordinary failure.
    const int direction = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : how == 2 ? SHUT_RDWR : -1;
    return ::shutdown(socket, direction) == 0 ? 0 : failFromErrno();
}

int sockBind(int socket, const SocketAddress* record)
{
    if (socket < 0 || record == nullptr)
        return failWith(kErrorInvalidArgument);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(record->address), record->length) == 0 ? 0
                                                                                                   : failFromErrno();
}

int sockListen(int socket, int backlog)
{
    if (socket < 0)
        return failWith(kErrorInvalidArgument);
    return ::listen(socket, backlog) == 0 ? 0 : failFromErrno();
}

int sockConnect(int socket, const SocketAddress* record)
{
    if (socket < 0 || record == nullptr)
        return failWith(kErrorInvalidArgument);
    int result = 0;
    do
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(record->address), record->length);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : failFromErrno();
}

// Starts the connection without blocking, waits until the socket is writable or in an exceptional
// state, and then takes the outcome from SO_ERROR.
int sockConnectTimed(int socket, const SocketAddress* record, int milliseconds)
{
    if (socket < 0 || record == nullptr)
        return failWith(kErrorInvalidArgument);
    if (sockSetIntOption(socket, kSockNonBlocking, 1) != 0)
        return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(record->address), record->length) == 0)
        return 0;
    // A connection under way reports EINPROGRESS. This path relies on that being mapped to
    // kErrorWouldBlock, since any other number counts as a final failure.
    setLastErrorFromErrno();
    if (lastErrorNumber() != kErrorWouldBlock)
        return -1;
    while (true)
    {
        SocketSet sets;
        sets.add(SocketSet::kWrite, socket);
        sets.add(SocketSet::kException, socket);
        if (sets.wait(milliseconds, nullptr) <= 0)
            return -1;
        int pending = 0;
        socklen_t size = sizeof pending;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
            return failFromErrno();
        // Writable does not mean connected: a refused connection becomes writable too, with
        // ECONNREFUSED pending. Reading SO_ERROR clears it, so the value is stored as the last
        // error now, before either return of -1 below.
        setLastErrorNumber(errorFromErrno(pending));
        if (sets.contains(SocketSet::kWrite, socket))
            return pending == 0 ? 0 : -1;
        if (lastErrorNumber() != kErrorWouldBlock)
            return -1;
    }
}

// The caller owns the returned descriptor and, if it passed a peer pointer, the new record too.
int sockAccept(int listening, SocketAddress** peer)
{
    if (listening < 0)
        return failWith(kErrorInvalidArgument);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int accepted = -1;
    do
        accepted = ::accept4(listening, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    while (accepted < 0 && errno == EINTR);
    if (accepted < 0)
        return failFromErrno();
    // The descriptor and the peer's record are handed over together. If the record cannot be made,
    // the descriptor is closed, as the caller would never learn its number.
    if (peer != nullptr)
    {
        *peer = sockAddressNew(&address, length);
        if (*peer == nullptr)
        {
            ::close(accepted);
            return -1;
        }
        (*peer)->family = address.ss_family;
    }
    return accepted;
}

int sockReceive(int socket, void* buffer, std::size_t size, int flags)
{
    if (socket < 0 || (buffer == nullptr && size > 0))
        return failWith(kErrorInvalidArgument);
    // Just the two lowest flag bits are passed on. On a stream socket a result of 0 for a
    // non-empty buffer means that the peer has ended its sending side.
    const ssize_t got = ::recv(socket, buffer, size, (flags & 3) | MSG_NOSIGNAL);
    return got < 0 ? failFromErrno() : static_cast<int>(got);
}

int sockReceiveTimed(int socket, void* buffer, std::size_t size, int flags, int milliseconds)
{
    if (socket < 0 || (buffer == nullptr && size > 0))
        return failWith(kErrorInvalidArgument);
    // Shared by all rounds, so the time-out covers the whole call: of 1000 ms, a first wait of 300
    // ms leaves at most 700 ms for the next.
    WaitDeadline deadline;
    while (true)
    {
        SocketSet sets;
        sets.add(SocketSet::kRead, socket);
        if (sets.wait(milliseconds, &deadline) <= 0)
            return -1;
        const int got = sockReceive(socket, buffer, size, flags);
        // Readiness is no promise, as another reader may take the data first. A non-blocking
        // socket then reports that it would block, and the wait is resumed.
        if (got >= 0 || lastErrorNumber() != kErrorWouldBlock)
            return got;
    }
}

// Sends the whole buffer or answers -1. After a failure some bytes may already be on their way,
// and their number is not reported.
int sockSendTimed(int socket, const void* data, std::size_t length, int flags, int milliseconds)
{
    if (length == 0)
        return 0;
    if (socket < 0 || data == nullptr || length > static_cast<std::size_t>(INT32_MAX))
        return failWith(kErrorInvalidArgument);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    WaitDeadline deadline;
    while (sent < length)
    {
        SocketSet sets;
        sets.add(SocketSet::kWrite, socket);
        // The wake-up connection may have ended the wait, so a positive result alone does not show
        // that this socket can take data.
        if (sets.wait(milliseconds, &deadline) <= 0 || !sets.contains(SocketSet::kWrite, socket))
            return -1;
        // MSG_NOSIGNAL turns a connection closed by the peer into EPIPE instead of a SIGPIPE that
        // would end the process. send may take a part: of 10000 bytes with 6000 taken, the next
        // round offers 4000 from offset 6000.
        const ssize_t put = ::send(socket, bytes + sent, length - sent, (flags & 3) | MSG_NOSIGNAL);
        if (put < 0)
        {
            setLastErrorFromErrno();
            if (lastErrorNumber() != kErrorWouldBlock && errno != EINTR)
                return -1;
            continue;
        }
        sent += static_cast<std::size_t>(put);
    }
    return static_cast<int>(length);
}

SocketAddress* sockLocalAddress(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        setLastErrorFromErrno();
        return nullptr;
    }
    // The record gets the address and the family but no socket type, so it serves for binding and
    // connecting, not for sockOpen.
    SocketAddress* record = sockAddressNew(&address, length);
    if (record != nullptr)
        record->family = address.ss_family;
    return record;
}

int sockSetRawOption(int socket, int level, int name, std::int32_t value)
{
    if (socket < 0)
        return failWith(kErrorInvalidArgument);
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0 ? 0 : failFromErrno();
}

namespace
{

int setGroupMembership(int socket, bool join, const void* value, std::size_t length)
{
    if (length < sizeof(SocketGroupMembership))
        return failWith(kErrorInvalidArgument);
    // The value is raw bytes of unknown alignment, so it is copied before its fields are read.
    SocketGroupMembership membership;
    std::memcpy(&membership, value, sizeof membership);
    const SocketAddress* group = membership.group;
    if (group == nullptr || group->address == nullptr)
        return failWith(kErrorInvalidArgument);
    // Length and family field must both fit. A record whose family was never filled in, as
    // sockAddressNew leaves it, ends in the refusal at the bottom.
    if (group->length == sizeof(sockaddr_in) && group->family == AF_INET)
    {
        sockaddr_in address{};
        std::memcpy(&address, group->address, sizeof address);
        ip_mreq request{};
        request.imr_multiaddr = address.sin_addr;
        // Already in network byte order, so it is stored without conversion.
        request.imr_interface.s_addr = membership.interface;
        return ::setsockopt(socket, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                            sizeof request) == 0
                   ? 0
                   : failFromErrno();
    }
    if (group->length == sizeof(sockaddr_in6) && group->family == AF_INET6)
    {
        sockaddr_in6 address{};
        std::memcpy(&address, group->address, sizeof address);
        ipv6_mreq request{};
        request.ipv6mr_multiaddr = address.sin6_addr;
        request.ipv6mr_interface = membership.interface;
        return ::setsockopt(socket, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request,
                            sizeof request) == 0
                   ? 0
                   : failFromErrno();
    }
    return failWith(kErrorInvalidArgument);
}

}  // namespace

int sockSetOption(int socket, int option, const void* value, std::size_t length)
{
    if (value == nullptr || socket < 0)
        return failWith(kErrorInvalidArgument);
    // Numeric options use the first four bytes in host order; a shorter value leaves 0, which
    // reads as "off" for the switches.
    std::int32_t number = 0;
    if (length >= 4)
        std::memcpy(&number, value, 4);
    switch (option)
    {
    case kSockNonBlocking: {
        // The present flags are read first, so that O_NONBLOCK changes and the descriptor's other
        // status flags stay.
        const int flags = ::fcntl(socket, F_GETFL);
        if (flags < 0 || ::fcntl(socket, F_SETFL, number != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0)
            return -1;
        return 0;
    }
    case kSockReuseAddress:
        return sockSetRawOption(socket, SOL_SOCKET, SO_REUSEADDR, number);
    case kSockIPv6Only:
        return sockSetRawOption(socket, IPPROTO_IPV6, IPV6_V6ONLY, number);
    // The four bytes are taken as an in_addr, so an interface address has to come in network byte
    // order.
    case kSockMulticastInterface:
        return sockSetRawOption(socket, IPPROTO_IP, IP_MULTICAST_IF, number);
    case kSockMulticastTtl:
        return sockSetRawOption(socket, IPPROTO_IP, IP_MULTICAST_TTL, number);
    case kSockMulticastLoop:
        return sockSetRawOption(socket, IPPROTO_IP, IP_MULTICAST_LOOP, number);
    case kSockMulticastInterfaceV6:
        return sockSetRawOption(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, number);
    case kSockMulticastHops:
        return sockSetRawOption(socket, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, number);
    case kSockMulticastLoopV6:
        return sockSetRawOption(socket, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, number);
    case kSockNoDelay:
        return sockSetRawOption(socket, IPPROTO_TCP, TCP_NODELAY, number);
    case kSockExclusiveAddress:
        // Exclusive use of the address is the default here: it is the absence of address reuse.
        return sockSetRawOption(socket, SOL_SOCKET, SO_REUSEADDR, number != 0 ? 0 : 1);
    case kSockReceiveBuffer:
        return sockSetRawOption(socket, SOL_SOCKET, SO_RCVBUF, number);
    case kSockSendBuffer:
        return sockSetRawOption(socket, SOL_SOCKET, SO_SNDBUF, number);
    case kSockJoinGroup:
    case kSockLeaveGroup:
        return setGroupMembership(socket, option == kSockJoinGroup, value, length);
    default:
        // Unknown options store nothing.
        return -1;
    }
}

int sockSetIntOption(int socket, int option, int value)
{
    const std::int32_t number = value;
    return sockSetOption(socket, option, &number, sizeof number);
}

// Connects the process to itself over loopback. It does nothing if the connection is already open;
// otherwise the chain below stops at the first failing step and returns its number, for example 4
// when binding fails.
int sockWakeupOpen()
{
    std::lock_guard lock(g_wakeupMutex);
    if (g_wakeupSocket >= 0)
        return 0;
    int result = 0;
    int listening = -1;
    // Port 0 lets the system choose a free one, which is why the bound address is read back before
    // connecting. Both sockets are opened from this list, because the read-back record has no
    // socket type.
    SocketAddress* records = sockResolve(u"127.0.0.1", 0, kResolveStream | kResolveNumeric);
    SocketAddress* bound = nullptr;
    int connecting = -1;
    if (records == nullptr)
        result = 1;
    else if ((listening = sockOpen(records)) < 0)
        result = 2;
    else if (sockSetIntOption(listening, kSockExclusiveAddress, 1) != 0)
        result = 3;
    else if (sockBind(listening, records) != 0)
        result = 4;
    else if (sockListen(listening, 1) != 0)
        result = 5;
    else if ((bound = sockLocalAddress(listening)) == nullptr)
        result = 6;
    else if ((connecting = sockOpen(records)) < 0)
        result = 7;
    else if (sockConnect(connecting, bound) != 0)
        result = 8;
    else
    {
        // Connecting first does not deadlock a single thread: the listening socket's backlog
        // completes the connection before it is accepted.
        const int accepted = sockAccept(listening, nullptr);
        if (accepted < 0)
            result = 9;
        else
        {
            g_wakeupAccepted = accepted;
            g_wakeupSocket = connecting;
            // Ownership has moved to the global, so the cleanup below must not close this
            // descriptor. The listening socket is closed either way, as an accepted connection
            // does not need it.
            connecting = -1;
        }
    }
    g_wakeupResult = result;
    g_wakeupError = result != 0 ? lastErrorNumber() : 0;
    if (connecting >= 0)
        ::close(connecting);
    if (listening >= 0)
        ::close(listening);
    sockAddressListFree(bound);
    sockAddressListFree(records);
    return result;
}

void sockWakeupClose()
{
    std::lock_guard lock(g_wakeupMutex);
    if (g_wakeupSocket >= 0)
        ::close(g_wakeupSocket);
    if (g_wakeupAccepted >= 0)
        ::close(g_wakeupAccepted);
    // Back to -1, so that later signals do nothing and sockWakeupOpen can connect anew.
    g_wakeupSocket = g_wakeupAccepted = -1;
}

void sockWakeupSignal()
{
    std::lock_guard lock(g_wakeupMutex);
    if (g_wakeupAccepted >= 0)
    {
        const char byte = 1;
        // Must not block, because the mutex is held. A full buffer can be ignored: the unread
        // bytes in it already keep the other end readable.
        [[maybe_unused]] const ssize_t ignored = ::send(g_wakeupAccepted, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

int sockWakeupSocket() noexcept
{
    std::lock_guard lock(g_wakeupMutex);
    return g_wakeupSocket;
}

}  // namespace corelib
