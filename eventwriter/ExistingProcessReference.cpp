#include "eventwriter/ExistingProcessReference.h"

#include "common/memory/LoggingMemoryResource.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/ParentProcessReference.h"

namespace eventwriter
{

ExistingProcessReference::ExistingProcessReference(std::int64_t processId, std::int32_t processFlags,
                                                   std::int32_t processDepth, std::shared_ptr<ProcessReference> parent,
                                                   std::shared_ptr<ModuleReference> module)
    : m_parent(std::move(parent)), m_module(std::move(module))
{
    id = processId;
    flags = processFlags;
    depth = processDepth;
}

std::shared_ptr<ExistingProcessReference>
ExistingProcessReference::fromStoredRow(const StoredRow& row, std::shared_ptr<ModuleReference> module)
{
    auto parent = std::allocate_shared<ParentProcessReference>(
        vqalloc::track::LoggingAllocator<ParentProcessReference>{}, row.parentId);
    return std::allocate_shared<ExistingProcessReference>(vqalloc::track::LoggingAllocator<ExistingProcessReference>{},
                                                          row.id, row.flags, row.depth, std::move(parent),
                                                          std::move(module));
}

const std::shared_ptr<ProcessReference>& noProcessReference()
{
    static const std::shared_ptr<ProcessReference> owner = std::allocate_shared<ExistingProcessReference>(
        vqalloc::track::LoggingAllocator<ExistingProcessReference>{}, -1, 0, 0, nullptr, nullptr);
    // What the callers get shares no count with the owner: every row without a process holds a copy, and the
    // writers' threads would otherwise all count on the one counter, a cache line that travels between them.
    static const std::shared_ptr<ProcessReference> reference(std::shared_ptr<ProcessReference>(), owner.get());
    return reference;
}

}  // namespace eventwriter
