#include "modules/framework/ProcessFramework.h"

#include <atomic>

namespace korvan_modules_framework
{
namespace
{
std::atomic<IKorvanModulesFrameworkPtr>& processFramework()
{
    // Never destroyed: a framework still registered when the process exits would otherwise be torn down among
    // the statics, after parts of the core it unloads are gone. Owners release theirs before that.
    static auto* framework = new std::atomic<IKorvanModulesFrameworkPtr>();
    return *framework;
}
}  // namespace

IKorvanModulesFrameworkPtr swapMessageHandler(IKorvanModulesFrameworkPtr framework)
{
    processFramework().store(framework);
    return framework;
}

IKorvanModulesFrameworkPtr currentFramework()
{
    return processFramework().load();
}

CurrentCore acquireCurrentCore()
{
    CurrentCore current{currentFramework(), {}};
    if (current.framework)
        current.core = current.framework->acquireCore();
    return current;
}

void releaseCurrentCore(CurrentCore& current)
{
    if (current.framework && current.core)
        current.framework->releaseCore(current.core);
    current.core = {};
    current.framework.reset();
}

bool verifyModuleFile(const std::filesystem::path& file, std::uint32_t flags)
{
    const auto framework = currentFramework();
    return framework && framework->verifyModuleFile(file, flags);
}

}  // namespace korvan_modules_framework
