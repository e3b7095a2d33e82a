#pragma once

#include <cstdint>

namespace events
{

class IFullDiskNotifier;

// Admits bundles while the volumes keep their free share and the waiting bundles stay under a budget.
class IBundleStorageManager
{
public:
    virtual ~IBundleStorageManager() = default;

    virtual std::uint64_t getMaxSize() const = 0;
    // Checks the free space (telling the notifier, when given, about a short volume) and reserves size bytes;
    // true when the bundle may be accepted. A volume that cannot be queried throws filesystem_error.
    virtual bool tryReserve(std::uint64_t size, IFullDiskNotifier* notificationHandler) = 0;
    // Counts bytes without any check.
    virtual void add(std::uint64_t size) = 0;
    // Lowers the count, never below zero; returns the count before.
    virtual std::uint64_t release(std::uint64_t size) = 0;
};

}  // namespace events
