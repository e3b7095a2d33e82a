/*
 * Turns the core's module file into a started LoadedCore. The file is found, checked and read into
 * memory, and the library is then loaded from those bytes rather than from the path. Version and
 * build come from the header in the same bytes, after which the entry is called with reason 0 to
 * fill in the interface. A null result means that a required step failed; the LoadedCore
 * destructor then releases a library that was already loaded.
 */
#include "modules/framework/ModuleCoreLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/reporting/IReporting.h"

#include "platform/modules/ModuleArguments.h"
#include "platform/modules/ModuleFileHeader.h"
#include "platform/modules/ModuleFileLookup.h"
#include "platform/modules/ModuleFileReading.h"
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

// The change time is compared as well because a writer can set the modification time back, which
// itself moves the change time. The access time is left out, since reading the file may alter it.
bool sameFileState(const struct stat& before, const struct stat& after) noexcept
{
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// The module file opened once: it is checked and read through the one descriptor, so that what was checked is
// what gets used. Empty when it is refused, changed while it was checked, or no longer what its path names.
std::optional<std::vector<std::uint8_t>>
readVerifiedImage(const std::filesystem::path& file, const kmf::IModuleFileVerifier& verifier, IReporting* reporting)
{
    const auto refuse = [&](const char* why) {
        if (reporting != nullptr)
            reporting->error("Korvan Modules: module file {} not loaded: {}", file.string(), why);
        return std::nullopt;
    };
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return refuse("it cannot be opened");
    std::optional<std::vector<std::uint8_t>> image;
    struct stat before
    {
    };
    struct stat after
    {
    };
    struct stat named
    {
    };
    // The checks stop at the first failure, whose reason is kept here; null at the end means that
    // all passed. The second fstat comes after the read, so that a write during the check or the
    // read can show up as a new size or time, and the image already read is then thrown away.
    const char* why = nullptr;
    if (::fstat(descriptor, &before) != 0)
        why = "it cannot be read";
    else if (!verifier.verifyOpenedFile(descriptor, file))
        why = "it is not trusted";
    else if (!(image = kmf::readWholeFile(kmf::openedFilePath(descriptor), kMaxCoreFileSize)))
        why = "it cannot be read";
    else if (::stat(file.c_str(), &named) != 0 || named.st_dev != before.st_dev || named.st_ino != before.st_ino)
        why = "it was replaced after it was checked";
    else if (::fstat(descriptor, &after) != 0 || !sameFileState(before, after))
        why = "it changed while it was checked";
    ::close(descriptor);
    if (why != nullptr)
        return refuse(why);
    return image;
}
}  // namespace

std::unique_ptr<korvan_modules_framework::LoadedCore> loadModuleCore(kmf::ModuleCallback hostCallback,
                                                                     const std::filesystem::path& modulesDirectory,
                                                                     const kmf::IModuleFileVerifier& verifier,
                                                                     IReporting* reporting)
{
    const auto file = findModuleFile(modulesDirectory, kModuleCoreName);
    if (!file)
        return nullptr;
    const auto image = readVerifiedImage(*file, verifier, reporting);
    if (!image)
        return nullptr;

    auto core = std::make_unique<korvan_modules_framework::LoadedCore>();
    core->library = modcore::loadCoreLibrary(image->data(), image->size());
    if (core->library == nullptr)
        return nullptr;
    // An image of 3000 bytes is searched to its end, one of 10000 bytes up to 4096. Without a
    // header the core still loads, with build 0 and no version text.
    if (const auto header = readModuleHeader(image->data(), std::min(image->size(), kHeaderImageLimit)))
    {
        if (header->build)
            core->build = *header->build;
        if (header->version)
        {
            std::u16string wide = kmf::utf8ToUtf16(*header->version);
            // The limit counts UTF-16 units: a text of 120 units is cut to 95, one of 95 stays
            // whole.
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
    // Set only after a successful start, so that on the returns above the destructor frees the
    // library without sending the unload call to a core that did not start.
    core->initEntry = entry;
    if (core->dispatch() != nullptr)
    {
        // The string lives to the end of this block, so the pointer handed over is valid for the
        // length of the call.
        std::string directory = modulesDirectory.string();
        kmf::callModule(core->dispatch(), kmf::core_message::kSetModulesDirectory, {kmf::slot(directory.c_str())});
    }
    return core;
}

}  // namespace corelib
