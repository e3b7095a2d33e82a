#include "resmod/runtime/ModuleRuntime.h"

#include <cstdarg>
#include <exception>

#include "resmod/runtime/ExitList.h"
#include "resmod/texts/MessageHandler.h"
#include "resmod/texts/ProductInfo.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kAllocService = 100;
constexpr std::uint32_t kFreeService = 101;
constexpr std::uint32_t kTimeService = 2002;
constexpr std::uint32_t kRegisterServices = 2064;
constexpr std::uint32_t kLockCreate = 2110;
constexpr std::uint32_t kLockEnter = 2111;
constexpr std::uint32_t kLockLeave = 2112;
constexpr std::uint32_t kLockDestroy = 2113;
constexpr std::uint32_t kTerminate = 2068;
constexpr std::size_t kMaxSlots = 9;

RuntimeState g_state;
kmf::ModuleInterface g_interface;
TextContainer* g_container = nullptr;
alignas(TextContainer) unsigned char g_containerStorage[sizeof(TextContainer)];

// Routines the host may replace through the record sent with 2064.
std::uint32_t defaultExceptionFilter(std::uint32_t, void*)
{
    return 1;
}

struct ServiceRecord
{
    std::uint32_t (*exceptionFilter)(std::uint32_t, void*) = defaultExceptionFilter;
    void (*fatalError)() = nullptr;
};
ServiceRecord g_services;

std::uint32_t callWithSlots(kmf::ModuleCallback receiver, std::uint32_t message,
                            std::initializer_list<std::uint64_t> slots) noexcept
{
    if (receiver == nullptr)
        return reply::kNoHost;
    std::uint64_t array[kMaxSlots + 3] = {};
    std::size_t index = 0;
    for (const std::uint64_t value : slots)
    {
        if (index < sizeof(array) / sizeof(array[0]))
            array[index++] = value;
    }
    return receiver(message | kmf::kArgumentArrayFlag, array);
}

std::uint64_t createExitListLock() noexcept
{
    std::uint64_t handle = 0;
    return callHost(kLockCreate, {slot(&handle)}) == reply::kSuccess ? handle : 0;
}

void enterExitListLock(std::uint64_t lock) noexcept
{
    callHost(kLockEnter, {lock});
}

void leaveExitListLock(std::uint64_t lock) noexcept
{
    callHost(kLockLeave, {lock});
}

void destroyExitListLock(std::uint64_t lock) noexcept
{
    callHost(kLockDestroy, {lock});
}

constexpr ExitListServices kExitListServices{&hostAllocate,      &hostFree,          &createExitListLock,
                                             &enterExitListLock, &leaveExitListLock, &destroyExitListLock};
ExitList g_exitList(kExitListServices);

void destroyTextContainer() noexcept
{
    if (g_container != nullptr)
    {
        g_container->~TextContainer();
        g_container = nullptr;
    }
}

void releaseSubstitutions() noexcept
{
    releaseSubstitutionTables();
}

// The runtime's abort path: the host ends the process, and the module never continues after it.
[[noreturn]] void abortThroughHost() noexcept
{
    callHost(kTerminate, {});
    __builtin_trap();
}

void shutDown() noexcept
{
    g_exitList.runAll();
    // Objects whose registration failed are undone here as well.
    destroyTextContainer();
    releaseSubstitutionTables();
    resetProductInfo();
}

// Builds the static objects in their order, each registering what undoes it; false when one cannot be built or
// registered.
bool startRuntime()
{
    buildSubstitutionTables();
    if (g_exitList.add(&releaseSubstitutions) != 0)
        return false;
    g_container = new (g_containerStorage) TextContainer();
    if (g_exitList.add(&destroyTextContainer) != 0)
        return false;
    g_exitList.createLock();
    return g_container->ready();
}
}  // namespace

const RuntimeState& runtime() noexcept
{
    return g_state;
}

std::uint32_t callHost(std::uint32_t service, std::initializer_list<std::uint64_t> slots) noexcept
{
    return callWithSlots(g_state.host, service, slots);
}

std::uint32_t callNext(std::uint32_t message, std::initializer_list<std::uint64_t> slots) noexcept
{
    return callWithSlots(g_state.next, message, slots);
}

void* hostAllocate(std::uint64_t size) noexcept
{
    void* block = nullptr;
    if (callHost(kAllocService, {size, slot(&block)}) != reply::kSuccess)
        return nullptr;
    return block;
}

void hostFree(void* block) noexcept
{
    if (block != nullptr)
        callHost(kFreeService, {slot(block)});
}

std::int64_t hostNow() noexcept
{
    std::uint64_t now = 0;
    if (callHost(kTimeService, {slot(&now)}) != reply::kSuccess)
        return 0;
    return static_cast<std::int64_t>(now);
}

HostLock::HostLock() noexcept
{
    if (callHost(kLockCreate, {slot(&m_handle)}) != reply::kSuccess)
        m_handle = 0;
}

HostLock::~HostLock()
{
    if (m_handle != 0)
        callHost(kLockDestroy, {m_handle});
}

void HostLock::enter() const noexcept
{
    if (m_handle != 0)
        callHost(kLockEnter, {m_handle});
}

void HostLock::leave() const noexcept
{
    if (m_handle != 0)
        callHost(kLockLeave, {m_handle});
}

const kmf::ModuleAllocator& moduleAllocator() noexcept
{
    static const kmf::ModuleAllocator allocator{nullptr, &hostAllocate, &hostFree};
    return allocator;
}

TextContainer* textContainer() noexcept
{
    return g_container;
}

}  // namespace resmod

using resmod::g_state;

extern "C" __attribute__((visibility("default"))) std::uint32_t module_dispatch(std::uint32_t message, ...)
{
    std::uint64_t direct[resmod::kMaxSlots] = {};
    const std::uint64_t* slots = direct;
    std::uint32_t number = message;
    va_list arguments;
    va_start(arguments, message);
    if ((message & resmod::kmf::kArgumentArrayFlag) != 0)
    {
        number = message & ~resmod::kmf::kArgumentArrayFlag;
        slots = va_arg(arguments, const std::uint64_t*);
    }
    else
    {
        // A direct call carries as many arguments as its message takes; the handler knows how many.
        const std::size_t count = resmod::directSlotCount(number);
        for (std::size_t i = 0; i < count && i < resmod::kMaxSlots; ++i)
            direct[i] = va_arg(arguments, std::uint64_t);
    }
    va_end(arguments);
    if (slots == nullptr)
        return resmod::reply::kMissingArgument;

    const std::uint32_t answer = resmod::handleMessage(number, slots);
    if (answer != resmod::reply::kNotHandled)
        return answer;
    if (number >= 1 && number <= 2999)
        return g_state.host != nullptr ? g_state.host(number | resmod::kmf::kArgumentArrayFlag, slots)
                                       : resmod::reply::kNoHost;
    if (number >= 3000 && number <= 3999)
        return g_state.next != nullptr ? g_state.next(number | resmod::kmf::kArgumentArrayFlag, slots)
                                       : resmod::reply::kNoHost;
    return resmod::reply::kNotHandled;
}

extern "C" __attribute__((visibility("default"))) std::uint32_t
module_init_entry(std::uint32_t reason, resmod::kmf::ModuleInterface** interfaceSlot, std::uint64_t third,
                  std::uint64_t fourth, resmod::kmf::ModuleCallback host, std::uint32_t flags, std::uint64_t handle)
{
    if (reason == 1)
    {
        resmod::shutDown();
        return resmod::reply::kSuccess;
    }
    if (reason != 0)
        return resmod::reply::kNotHandled;
    if (host == nullptr || interfaceSlot == nullptr)
        return resmod::reply::kInitFailed;

    resmod::g_interface.reserved0 = nullptr;
    resmod::g_interface.reserved1 = reinterpret_cast<void*>(host);
    resmod::g_interface.dispatch = &module_dispatch;
    const resmod::kmf::ModuleInterface* previous = *interfaceSlot;
    g_state.next = previous != nullptr ? previous->dispatch : host;
    *interfaceSlot = &resmod::g_interface;
    g_state.host = host;
    g_state.handle = handle;
    g_state.third = third;
    g_state.fourth = fourth;
    g_state.flags = flags;
    if ((flags & resmod::flag::kKeepBlocks) != 0)
        resmod::callHost(resmod::kRegisterServices, {0, resmod::slot(&resmod::g_services), fourth});

    resmod::shutDown();
    // The module's own copy of the C++ runtime aborts through the host.
    std::set_terminate(&resmod::abortThroughHost);
    bool started = false;
    try
    {
        started = resmod::startRuntime();
    }
    catch (...)
    {
        started = false;
    }
    if (!started)
    {
        resmod::shutDown();
        return resmod::reply::kInitFailed;
    }
    return resmod::reply::kSuccess;
}
