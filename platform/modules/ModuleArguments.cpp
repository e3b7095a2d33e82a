#include "platform/modules/ModuleArguments.h"

#include <algorithm>
#include <vector>

namespace korvan_modules_framework
{

std::uint32_t callModule(ModuleCallback receiver, std::uint32_t message, std::initializer_list<std::uint64_t> slots)
{
    // Receivers may read a fixed number of slots for a message; zero-filled spare slots keep a short call safe.
    std::uint64_t array[kMaxArgumentSlots] = {};
    std::copy_n(slots.begin(), std::min(slots.size(), kMaxArgumentSlots), array);
    return callModuleWithSlots(receiver, message, array);
}

std::uint32_t callModuleWithSlots(ModuleCallback receiver, std::uint32_t message, const std::uint64_t* slots)
{
    if (receiver == nullptr)
        return status::kNoDispatch;
    return receiver(message | kArgumentArrayFlag, slots);
}

ReceivedArguments::ReceivedArguments(std::uint32_t message, va_list arguments, std::size_t (*slotCount)(std::uint32_t))
{
    if ((message & kArgumentArrayFlag) != 0)
    {
        m_message = message & ~kArgumentArrayFlag;
        m_slots = va_arg(arguments, const std::uint64_t*);
        if (m_slots == nullptr)
            m_slots = m_direct;
        return;
    }
    m_message = message;
    const std::size_t count = std::min(slotCount != nullptr ? slotCount(message) : 0, kMaxArgumentSlots);
    for (std::size_t index = 0; index < count; ++index)
        m_direct[index] = va_arg(arguments, std::uint64_t);
    m_slots = m_direct;
}

}  // namespace korvan_modules_framework
