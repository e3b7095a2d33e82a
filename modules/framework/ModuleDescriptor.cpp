#include "modules/framework/ModuleDescriptor.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "common/utils/ProductIdentity.h"
#include "modules/framework/KorvanModuleManager.h"
#include "modules/framework/ModuleHandle.h"
#include "platform/modules/ModuleArguments.h"

namespace
{
namespace kmf = korvan_modules_framework;

constexpr std::uint32_t kRegisterProductMessage = 21500;
constexpr char kProductCode[] = "vq";

// The four numbers of the server's own version, fixed at build time.
void productVersionNumbers(std::uint32_t (&numbers)[4])
{
    std::string_view text = utils::kProductFullVersion;
    for (std::uint32_t& number : numbers)
    {
        number = 0;
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        std::from_chars(part.data(), part.data() + part.size(), number);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
}

// The configuration engine learns which product talks to it (message 21500) each time it is opened.
bool registerProduct(KorvanModuleManager& manager)
{
    const auto instance = manager.instance();
    if (!instance || instance->dispatch() == nullptr)
        return false;
    std::uint32_t version[4];
    productVersionNumbers(version);
    std::uint8_t record[48] = {};
    const std::uint64_t one = 1;
    const auto codeAddress = reinterpret_cast<std::uintptr_t>(kProductCode);
    const std::uint32_t high = (version[0] << 16) + version[1];
    const std::uint32_t low = (version[2] << 16) + version[3];
    std::memcpy(record + 0, &one, 8);
    std::memcpy(record + 16, &codeAddress, sizeof(codeAddress));
    std::memcpy(record + 24, &high, 4);
    std::memcpy(record + 28, &low, 4);
    std::memcpy(record + 32, &one, 8);
    return kmf::succeeded(kmf::callModule(instance->dispatch(), kRegisterProductMessage, {kmf::slot(record)}));
}

bool alwaysInitialised(KorvanModuleManager&)
{
    return true;
}

constexpr ModuleDescriptor kModuleTable[] = {
    {kmf::kConfigurationEngineModuleId, "tamsel2_taliso", false, 0, &registerProduct, nullptr},
    {kmf::kTranslatorModuleId, "translator", false, 0, &alwaysInitialised, nullptr},
    {kmf::kEdrServerModuleId, "edrserver", true, kmf::open_flag::kDataModule, &alwaysInitialised, nullptr},
};
} // namespace

const ModuleDescriptor* findModuleDescriptor(std::uint32_t id)
{
    for (const ModuleDescriptor& descriptor : kModuleTable)
    {
        if (descriptor.id == id)
            return &descriptor;
    }
    return nullptr;
}
