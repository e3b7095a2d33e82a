#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace da
{
class ModuleMetadata;
}  // namespace da

namespace cloudutils
{
struct CloudData;
}

namespace dbc
{
class Connection;
}

namespace eventwriter
{

// One row of the modules table for the life of a writer worker.
class ModuleReference
{
public:
    virtual ~ModuleReference() = default;
    virtual std::int64_t getId() const = 0;
    virtual const utils::UniqueModuleIdentifier& getIdentifier() const = 0;
    // True when the metadata was taken (a new module takes the first it is given).
    virtual bool setMetadata(const da::ModuleMetadata& metadata) = 0;
    // True when the reference keeps reputation answers (a new module keeps the newest). storedAt is when
    // the answer is taken, by the steady clock.
    virtual bool setReputation(utils::TimePoint time, const cloudutils::CloudData& answer,
                               std::chrono::steady_clock::time_point storedAt) = 0;

    // The database's part of the worker's module lookup: the module stored under either hash of the
    // identifier (the SHA-1 match preferred), or empty. Writes nothing.
    static std::shared_ptr<ModuleReference> findByHash(dbc::Connection& connection,
                                                       const dbc::ISqlStatementsHandler& statements,
                                                       const utils::UniqueModuleIdentifier& identifier);
};

}  // namespace eventwriter
