#include "modules/exports/TamselExports.h"

#include <charconv>
#include <cstring>

#include "common/utils/ProductIdentity.h"
#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/framework/KorvanModuleManager.h"
#include "platform/modules/HostServices.h"
#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

namespace
{
constexpr std::uint32_t kRegisterProductMessage = 21500;
constexpr std::uint32_t kRequestMessage = 21504;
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

template <typename T>
void put(std::uint8_t* record, std::size_t offset, T value)
{
    std::memcpy(record + offset, &value, sizeof(value));
}
}  // namespace

TamselExports::TamselExports(IKorvanModulesFramework& framework) : ModuleExportsBase(framework.findModule(kModuleId)) {}

bool TamselExports::registerProduct(KorvanModuleManager& manager)
{
    const auto instance = manager.instance();
    if (!instance || instance->dispatch() == nullptr)
        return false;
    std::uint32_t version[4];
    productVersionNumbers(version);
    std::uint8_t record[48] = {};
    put<std::uint64_t>(record, 0, 1);
    put<std::uint64_t>(record, 16, kmf::slot(kProductCode));
    put<std::uint32_t>(record, 24, (version[0] << 16) + version[1]);
    put<std::uint32_t>(record, 28, (version[2] << 16) + version[3]);
    put<std::uint64_t>(record, 32, 1);
    return kmf::succeeded(kmf::callModule(instance->dispatch(), kRegisterProductMessage, {kmf::slot(record)}));
}

bool TamselExports::sendRequest(const std::string& request, std::string& reply)
{
    const auto current = instance();
    if (!current || current->dispatch() == nullptr)
        return false;
    kmf::NarrowModuleString text;
    text.allocator = &kmf::hostAllocator();
    // Packed: the two pointers sit at offsets 4 and 20.
    std::uint8_t record[32] = {};
    put<std::uint32_t>(record, 0, 2);
    put<std::uint64_t>(record, 4, kmf::slot(request.c_str()));
    put<std::uint32_t>(record, 12, 1);
    put<std::uint32_t>(record, 16, 1);
    put<std::uint64_t>(record, 20, kmf::slot(&text));
    const std::uint32_t result = kmf::callModule(current->dispatch(), kRequestMessage, {kmf::slot(record)});
    const bool onHeap = text.capacity > kmf::NarrowModuleString::kInlineCapacity;
    const bool answered = kmf::succeeded(result) && text.lengthFits();
    if (answered)
        reply.assign(text.length == 0 ? "" : text.data(), static_cast<std::size_t>(text.length));
    if (onHeap && text.heapText != nullptr)
        text.allocator->free(text.heapText);
    return answered;
}

}  // namespace korvan_modules_framework
