#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/modules/ModuleAbi.h"

namespace korvan_modules_framework
{
constexpr std::size_t kMaxArgumentSlots = 12;

// One 64-bit argument slot from a value or a pointer.
template <typename T>
std::uint64_t slot(T value) noexcept
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint64_t>(value);
}

template <typename T>
T slotPointer(std::uint64_t value) noexcept
{
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
}

// Calls a receiver in the array form (number with the top bit set and a pointer to the slots), which every
// receiver accepts whatever the number of arguments.
std::uint32_t callModule(ModuleCallback receiver, std::uint32_t message, std::initializer_list<std::uint64_t> slots);

// Calls a receiver with slots that are already in an array.
std::uint32_t callModuleWithSlots(ModuleCallback receiver, std::uint32_t message, const std::uint64_t* slots);

// The slots of one received call, in either form. A receiver of the direct form must know how many arguments
// the message carries: that count is read, and missing ones stay zero.
class ReceivedArguments
{
public:
    // Reads the message number and its slots from a variadic call. `slotCount` tells, for a number without the
    // top bit, how many slots follow.
    ReceivedArguments(std::uint32_t message, va_list arguments, std::size_t (*slotCount)(std::uint32_t));

    std::uint32_t message() const noexcept { return m_message; }
    const std::uint64_t* slots() const noexcept { return m_slots; }
    std::uint64_t operator[](std::size_t index) const noexcept { return m_slots[index]; }
    std::uint32_t u32(std::size_t index) const noexcept { return static_cast<std::uint32_t>(m_slots[index]); }
    template <typename T>
    T pointer(std::size_t index) const noexcept
    {
        return slotPointer<T>(m_slots[index]);
    }

private:
    std::uint32_t m_message = 0;
    const std::uint64_t* m_slots = nullptr;
    std::uint64_t m_direct[kMaxArgumentSlots] = {};
};

// Declares the variadic prologue of a receiver: `args` holds the message and its slots.
#define VQ_RECEIVE_MODULE_ARGUMENTS(args, message, counter)                                                            \
    va_list vqModuleArgs_;                                                                                             \
    va_start(vqModuleArgs_, message);                                                                                  \
    const ::korvan_modules_framework::ReceivedArguments args(message, vqModuleArgs_, counter);                         \
    va_end(vqModuleArgs_)

}  // namespace korvan_modules_framework
