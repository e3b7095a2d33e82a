#include "eventwriter/ExistingProcessReference.h"

#include "common/memory/LoggingMemoryResource.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/ParentProcessReference.h"

namespace da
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
    static const std::shared_ptr<ProcessReference> reference = std::allocate_shared<ExistingProcessReference>(
        vqalloc::track::LoggingAllocator<ExistingProcessReference>{}, -1, 0, 0, nullptr, nullptr);
    return reference;
}

}  // namespace da
