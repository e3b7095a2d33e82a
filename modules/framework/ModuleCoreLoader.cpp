#include "modules/framework/ModuleCoreLoader.h"

#include <algorithm>

#include "platform/modules/DigestManifestVerifier.h"
#include "platform/modules/ModuleArguments.h"
#include "platform/modules/ModuleFileHeader.h"
#include "platform/modules/ModuleFileLookup.h"
#include "platform/modules/ModuleText.h"

namespace corelib
{
namespace kmf = korvan_modules_framework;
namespace
{
constexpr std::uint64_t kMaxCoreFileSize = 64ull * 1024 * 1024;
// The header is read from the start of the loaded image only.
constexpr std::size_t kHeaderImageLimit = 4096;
constexpr std::size_t kVersionCapacity = 96;
}  // namespace

std::unique_ptr<korvan_modules_framework::LoadedCore> loadModuleCore(kmf::ModuleCallback hostCallback,
                                                                     const std::filesystem::path& modulesDirectory,
                                                                     const kmf::IModuleFileVerifier& verifier)
{
    const auto file = findModuleFile(modulesDirectory, kModuleCoreName);
    if (!file)
        return nullptr;
    // What is checked is what gets loaded: the bytes are read once and both verified and used from memory.
    const auto image = kmf::readWholeFile(*file, kMaxCoreFileSize);
    if (!image || !verifier.verifyContent(image->data(), image->size()))
        return nullptr;

    auto core = std::make_unique<korvan_modules_framework::LoadedCore>();
    core->library = modcore::loadCoreLibrary(image->data(), image->size());
    if (core->library == nullptr)
        return nullptr;
    if (const auto header = readModuleHeader(image->data(), std::min(image->size(), kHeaderImageLimit)))
    {
        if (header->build)
            core->build = *header->build;
        if (header->version)
        {
            std::u16string wide = kmf::utf8ToUtf16(*header->version);
            if (wide.size() > kVersionCapacity - 1)
                wide.resize(kVersionCapacity - 1);
            core->version = kmf::utf16ToUtf8(wide);
        }
    }
    const auto entry = modcore::coreLibraryExport(core->library, modcore::kModuleInitEntryName);
    if (entry == nullptr)
        return nullptr;
    if (entry(0, &core->moduleInterface, 0, 0, hostCallback, 0, 0) != kmf::status::kSuccess)
        return nullptr;
    core->initEntry = entry;
    if (core->dispatch() != nullptr)
    {
        std::string directory = modulesDirectory.string();
        kmf::callModule(core->dispatch(), kmf::core_message::kSetModulesDirectory, {kmf::slot(directory.c_str())});
    }
    return core;
}

}  // namespace corelib
