#pragma once

#include "eventwriter/ProcessReference.h"

namespace eventwriter
{

// The parent row of a stored process, known only by the id the database gave: the end of every chain
// of ancestors that reaches stored rows.
class ParentProcessReference : public ProcessReference
{
public:
    explicit ParentProcessReference(std::int64_t parentId) { id = parentId; }

    std::shared_ptr<ProcessReference> getParent() const override { return nullptr; }
    std::int32_t getDepth() const override { return 0; }
    std::shared_ptr<ModuleReference> getModule() const override { return nullptr; }
    void hideCommandLine() override {}
    void markUsed() override {}
    bool isUsed() const override { return true; }
    std::shared_ptr<ProcessReference> getExecPredecessor() const override { return nullptr; }
    std::shared_ptr<ProcessReference> getReplacedImage() const override { return nullptr; }
    bool isNew() const override { return false; }
    bool isStored() const override { return true; }
    void keepPendingRecords(const SqlEventRecords&, KeptEventRecords&) override {}
    void adoptKeptRecords() override {}
};

}  // namespace eventwriter
