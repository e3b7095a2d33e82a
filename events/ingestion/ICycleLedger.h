#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace events
{

// What the database knows about the processing cycles in flight, so that a bundle's rows are stored once
// even when the server dies between storing them and archiving the bundle. A cycle's rows are written in
// many transactions and its bundles are archived after the last one: the ledger marks where the cycle's
// rows begin before it writes, and records its bundles in the transaction that ends it. A start after a
// crash removes the rows of cycles that never ended (their bundles are still waiting and are read again)
// and archives the bundles that were stored but not archived, without reading them again.
// Bundles are named by their storage name. Implementations are thread-safe; database errors leave by
// exception.
class ICycleLedger
{
public:
    virtual ~ICycleLedger() = default;

    // Before the cycle of the computer writes anything; first removes the rows of a failed cycle of the
    // computer that is still open.
    virtual void beginCycle(std::int32_t computerId) = 0;
    // In one transaction: the cycle has ended and its bundles are stored.
    virtual void completeCycle(std::int32_t computerId, const std::vector<std::u16string>& bundles) = 0;
    // The cycle failed and keeps what it wrote (its bundles are archived or requeued by the caller).
    virtual void abandonCycle(std::int32_t computerId) = 0;
    // The cycle failed and its bundles wait to be read again: removes what it wrote and ends it. False when
    // no cycle of the computer was open, as when its end was stored although the caller did not hear so.
    // A cycle whose rollback failed stays open: the computer's next beginCycle, or a start, removes its rows.
    virtual bool rollbackCycle(std::int32_t computerId) = 0;
    // The bundles are archived; their records can go.
    virtual void forgetBundles(const std::vector<std::u16string>& bundles) = 0;
    // At start, before any cycle: removes the rows of the cycles that never ended and answers the
    // storage names of the bundles stored but not archived.
    virtual std::unordered_set<std::u16string> recover() = 0;
    // The storage names of the bundles recorded as stored and not yet forgotten, of every computer: what
    // tells whether the end of a cycle landed when the answer to it was lost.
    virtual std::unordered_set<std::u16string> storedBundles() = 0;
};

}  // namespace events
