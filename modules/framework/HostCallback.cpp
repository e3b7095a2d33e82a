#include "modules/framework/HostCallback.h"

#include "modules/framework/ProcessFramework.h"
#include "platform/modules/Ed25519Services.h"
#include "platform/modules/HostServices.h"
#include "platform/modules/ModuleCore.h"

namespace korvan_modules_framework
{
namespace
{
constexpr std::uint32_t kVerifyFileService = 2065;
constexpr std::uint32_t kFirstCoreMessage = 3000;
constexpr std::uint32_t kLastCoreMessage = 3999;

std::size_t fullSlotCount(std::uint32_t message)
{
    if (message >= kFirstCoreMessage && message <= kLastCoreMessage)
        return modcore::ModuleCore::slotCount(message);
    return hostServiceSlotCount(message);
}

std::uint32_t forwardToCore(const ReceivedArguments& arguments)
{
    CurrentCore current = acquireCurrentCore();
    if (!current.core)
    {
        releaseCurrentCore(current);
        return status::kNotHandled;
    }
    const std::uint32_t result = callModuleWithSlots(current.core.dispatch, arguments.message(), arguments.slots());
    releaseCurrentCore(current);
    return result;
}
}  // namespace

std::uint32_t hostCallback(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, fullSlotCount);
    try
    {
        if (arguments.message() == kVerifyFileService)
        {
            const char* path = arguments.pointer<const char*>(0);
            return path != nullptr && verifyModuleFile(path, arguments.u32(1)) ? status::kSuccess : status::kNotTrusted;
        }
        if (const auto result = runHostService(HostServiceSet::Full, arguments))
            return *result;
        if (arguments.message() >= kFirstCoreMessage && arguments.message() <= kLastCoreMessage)
            return forwardToCore(arguments);
        return status::kNotHandled;
    }
    catch (...)
    {
        // Module code calls this from its own frames: nothing may unwind into it.
        return status::kFailure;
    }
}

std::uint32_t reducedHostCallback(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, hostServiceSlotCount);
    try
    {
        if (const auto result = runEd25519Service(arguments))
            return *result;
        if (const auto result = runHostService(HostServiceSet::Reduced, arguments))
            return *result;
        return status::kNotHandled;
    }
    catch (...)
    {
        return status::kFailure;
    }
}

}  // namespace korvan_modules_framework
