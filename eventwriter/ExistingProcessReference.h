#pragma once

#include "eventwriter/ProcessReference.h"

namespace eventwriter
{

// A process the database has a row for.
class ExistingProcessReference : public ProcessReference
{
public:
    ExistingProcessReference(std::int64_t processId, std::int32_t processFlags, std::int32_t processDepth,
                             std::shared_ptr<ProcessReference> parent, std::shared_ptr<ModuleReference> module);

    // The reference of a stored row: its parent a ParentProcessReference of the row's parent id.
    static std::shared_ptr<ExistingProcessReference> fromStoredRow(const StoredRow& row,
                                                                   std::shared_ptr<ModuleReference> module);

    std::shared_ptr<ProcessReference> getParent() const override { return m_parent; }
    std::int32_t getDepth() const override { return depth; }
    std::shared_ptr<ModuleReference> getModule() const override { return m_module; }
    void hideCommandLine() override {}
    void markUsed() override {}
    bool isUsed() const override { return true; }
    std::shared_ptr<ProcessReference> getExecPredecessor() const override { return nullptr; }
    std::shared_ptr<ProcessReference> getReplacedImage() const override { return nullptr; }
    bool isNew() const override { return false; }
    bool isStored() const override { return true; }
    void keepPendingRecords(const SqlEventRecords&, KeptEventRecords&) override {}
    void adoptKeptRecords() override {}

private:
    std::shared_ptr<ProcessReference> m_parent;
    std::shared_ptr<ModuleReference> m_module;
};

// The process-wide reference of rows without a process: id -1, built once on first use.
const std::shared_ptr<ProcessReference>& noProcessReference();

}  // namespace eventwriter
