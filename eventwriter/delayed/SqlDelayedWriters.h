#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "eventwriter/StoredModulePaths.h"
#include "eventwriter/StoredModules.h"
#include "eventwriter/StoredPathTokens.h"
#include "eventwriter/delayed/ISqlClientsStatusWriter.h"
#include "eventwriter/delayed/ISqlDelayedWriter.h"

namespace eventwriter
{

// The four delayed writers of the server, shared by every event store writer, in their fixed order, and
// the module paths, module rows and path names those writers know to be stored.
class SqlDelayedWriters
{
public:
    enum Slot : std::size_t
    {
        ModulesStatistics = 0,
        RulesHitCount = 1,
        LastUsedCmdLines = 2,
        ClientsStatus = 3,
    };
    static constexpr std::size_t kCount = 4;

    SqlDelayedWriters() = default;
    SqlDelayedWriters(const SqlDelayedWriters&) = delete;
    SqlDelayedWriters& operator=(const SqlDelayedWriters&) = delete;
    // The writers go in the reverse order: clients' status first, module statistics last.
    ~SqlDelayedWriters()
    {
        for (std::size_t slot = kCount; slot > 0; --slot)
            m_writers[slot - 1].reset();
    }

    // Replaces (and destroys) the writer held in that slot.
    void set(Slot slot, std::unique_ptr<ISqlDelayedWriter> writer) { m_writers[slot] = std::move(writer); }
    ISqlDelayedWriter* get(Slot slot) const noexcept { return m_writers[slot].get(); }
    // The clients' status writer, when that slot holds one.
    ISqlClientsStatusWriter* clientsStatus() const noexcept
    {
        return dynamic_cast<ISqlClientsStatusWriter*>(m_writers[ClientsStatus].get());
    }

    // Completes, in slot order, every writer that no periodic task completes.
    void completeWithoutPeriodicTask() const
    {
        for (const auto& writer : m_writers)
        {
            if (writer && !writer->hasPeriodicTask)
                writer->complete();
        }
    }

    // Never null; the purge is told to empty it (a listener of its own).
    const std::shared_ptr<StoredModulePaths>& storedModulePaths() const noexcept { return m_storedModulePaths; }
    // Never null; the purge is told to empty it (a listener of its own).
    const std::shared_ptr<StoredModules>& storedModules() const noexcept { return m_storedModules; }
    // Never null; the purge is told to empty it (a listener of its own).
    const std::shared_ptr<StoredPathTokens>& storedPathTokens() const noexcept { return m_storedPathTokens; }

private:
    std::array<std::unique_ptr<ISqlDelayedWriter>, kCount> m_writers;
    std::shared_ptr<StoredModulePaths> m_storedModulePaths = std::make_shared<StoredModulePaths>();
    std::shared_ptr<StoredModules> m_storedModules = std::make_shared<StoredModules>();
    std::shared_ptr<StoredPathTokens> m_storedPathTokens = std::make_shared<StoredPathTokens>();
};

}  // namespace eventwriter
