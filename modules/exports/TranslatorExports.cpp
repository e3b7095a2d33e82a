#include "modules/exports/TranslatorExports.h"

#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/framework/KorvanModuleManager.h"
#include "platform/modules/HostServices.h"
#include "platform/modules/ModuleArguments.h"
#include "platform/modules/ModuleText.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

namespace
{
constexpr std::uint32_t kTextIdMessage = 18014;
constexpr std::uint32_t kTextMessage = 18017;
constexpr std::uint32_t kModuleNameCategory = 9;
}  // namespace

TranslatorExports::TranslatorExports(IKorvanModulesFramework& framework)
    : ModuleExportsBase(framework.findModule(kModuleId))
{
}

std::optional<std::string> TranslatorExports::getText(std::uint32_t textId, std::uint32_t languageId) const
{
    const auto current = instance();
    kmf::WideModuleString text;
    text.allocator = &kmf::hostAllocator();
    const std::uint32_t result =
        current ? kmf::callModule(current->dispatch(), kTextMessage, {textId, languageId, 1, kmf::slot(&text)})
                : kmf::status::kNoDispatch;
    std::optional<std::string> converted;
    if (kmf::succeeded(result) && text.lengthFits())
        converted = kmf::utf16ToUtf8(
            std::u16string_view(text.length == 0 ? u"" : text.data(), static_cast<std::size_t>(text.length)));
    if (text.capacity > kmf::WideModuleString::kInlineCapacity && text.heapText != nullptr)
        text.allocator->free(text.heapText);
    return converted;
}

std::optional<std::uint32_t> TranslatorExports::moduleNameTextId(std::uint32_t moduleId) const
{
    const auto current = instance();
    if (!current)
        return std::nullopt;
    std::uint32_t textId = 0;
    const std::uint32_t result =
        kmf::callModule(current->dispatch(), kTextIdMessage, {kModuleNameCategory, moduleId, kmf::slot(&textId)});
    if (!kmf::succeeded(result))
        return std::nullopt;
    return textId;
}

}  // namespace korvan_modules_framework
