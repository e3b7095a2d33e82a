#include "platform/modules/CoreLibrary.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/modules/ModuleCore.h"
#include "platform/modules/ModuleFileHeader.h"

namespace modcore
{
namespace kmf = korvan_modules_framework;
namespace
{
constexpr std::size_t kLibraryPlaces = 8;

struct LibraryPlace
{
    bool used = false;
    std::unique_ptr<ModuleCore> core;
};

std::mutex& placesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::array<LibraryPlace, kLibraryPlaces>& places()
{
    static std::array<LibraryPlace, kLibraryPlaces> all;
    return all;
}

// The core's dispatch never holds the places' mutex while a core works: the core of a place is replaced only
// through its entry, which the host calls while no message is on its way to that core.
std::atomic<ModuleCore*> g_cores[kLibraryPlaces];

template <std::size_t Place>
std::uint32_t coreDispatch(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, &ModuleCore::slotCount);
    ModuleCore* core = g_cores[Place].load();
    if (core == nullptr)
        return kmf::status::kNoDispatch;
    return core->handle(arguments);
}

template <std::size_t Place>
std::uint32_t coreInitEntry(std::uint32_t reason, kmf::ModuleInterface* out, std::uint64_t, std::uint64_t,
                            kmf::ModuleCallback host, std::uint64_t, std::uint64_t)
{
    std::unique_ptr<ModuleCore> previous;
    {
        const std::lock_guard lock(placesMutex());
        LibraryPlace& place = places()[Place];
        if (reason == 0)
        {
            if (out == nullptr || host == nullptr)
                return kmf::status::kInvalidArgument;
            if (!place.core)
            {
                place.core = std::make_unique<ModuleCore>(host);
                place.core->setOwnDispatch(&coreDispatch<Place>);
                g_cores[Place].store(place.core.get());
            }
            *out = kmf::ModuleInterface{};
            out->dispatch = &coreDispatch<Place>;
            return kmf::status::kSuccess;
        }
        if (reason != 1)
            return kmf::status::kNotHandled;
        g_cores[Place].store(nullptr);
        previous = std::move(place.core);
    }
    // Closing the core's instances runs module code: outside the mutex.
    previous.reset();
    return kmf::status::kSuccess;
}

template <std::size_t... Places>
constexpr std::array<kmf::ModuleInitEntry, sizeof...(Places)> makeEntries(std::index_sequence<Places...>)
{
    return {&coreInitEntry<Places>...};
}

constexpr auto kEntries = makeEntries(std::make_index_sequence<kLibraryPlaces>());

LibraryPlace* placeOf(CoreLibraryHandle library)
{
    auto& all = places();
    for (LibraryPlace& place : all)
    {
        if (&place == library)
            return &place;
    }
    return nullptr;
}
}  // namespace

CoreLibraryHandle loadCoreLibrary(const std::uint8_t* image, std::size_t size)
{
    if (!corelib::readModuleHeader(image, size))
        return nullptr;
    const std::lock_guard lock(placesMutex());
    for (LibraryPlace& place : places())
    {
        if (!place.used)
        {
            place.used = true;
            return &place;
        }
    }
    return nullptr;
}

kmf::ModuleInitEntry coreLibraryExport(CoreLibraryHandle library, std::string_view name)
{
    if (name != kModuleInitEntryName)
        return nullptr;
    const std::lock_guard lock(placesMutex());
    LibraryPlace* place = placeOf(library);
    if (place == nullptr || !place->used)
        return nullptr;
    return kEntries[static_cast<std::size_t>(place - places().data())];
}

void freeCoreLibrary(CoreLibraryHandle library)
{
    std::unique_ptr<ModuleCore> leftover;
    {
        const std::lock_guard lock(placesMutex());
        LibraryPlace* place = placeOf(library);
        if (place == nullptr || !place->used)
            return;
        g_cores[place - places().data()].store(nullptr);
        leftover = std::move(place->core);
        place->used = false;
    }
}

std::size_t loadedCoreLibraryCount()
{
    const std::lock_guard lock(placesMutex());
    std::size_t count = 0;
    for (const LibraryPlace& place : places())
        count += place.used ? 1 : 0;
    return count;
}

}  // namespace modcore
