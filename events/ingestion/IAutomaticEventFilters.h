#pragma once

namespace events
{

// What the upload handler runs after each completed purge: the automatic event filters of noisy
// clients. The rules library implements it; the application hands it in.
class IAutomaticEventFilters
{
public:
    virtual ~IAutomaticEventFilters() = default;
    // May throw; the handler logs what it throws and carries on.
    virtual void runAfterPurge() = 0;
};

}  // namespace events
