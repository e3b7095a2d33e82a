#pragma once

#include "eventwriter/ModuleReference.h"

namespace eventwriter
{

// A module the database has already; it takes no metadata and no reputation.
class ExistingModuleReference : public ModuleReference
{
public:
    ExistingModuleReference(std::int64_t id, utils::UniqueModuleIdentifier identifier)
        : m_id(id), m_identifier(std::move(identifier))
    {
    }

    std::int64_t getId() const override { return m_id; }
    const utils::UniqueModuleIdentifier& getIdentifier() const override { return m_identifier; }
    bool setMetadata(const da::ModuleMetadata&) override { return false; }
    bool setReputation(utils::TimePoint, const cloudutils::CloudData&, std::chrono::steady_clock::time_point) override
    {
        return false;
    }
    // The row was found gone and the module is stored again (or was, by another server) under this id: the
    // batch's rows that name the module are written with it.
    void setId(std::int64_t id) noexcept { m_id = id; }

private:
    std::int64_t m_id;
    utils::UniqueModuleIdentifier m_identifier;
};

}  // namespace eventwriter
