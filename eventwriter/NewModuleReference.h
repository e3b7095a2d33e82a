#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"
#include "eventwriter/ModuleReference.h"

namespace eventwriter
{
class PathTokenReference;
}  // namespace eventwriter

namespace eventwriter
{

// A module first seen in this batch; the module step inserts it with what the batch learned of it.
class NewModuleReference : public ModuleReference
{
public:
    // The reputation answer kept with the time that came with it and the steady time it was stored.
    struct Reputation
    {
        cloudutils::CloudData answer;
        utils::TimePoint time;
        std::chrono::steady_clock::time_point storedAt;
    };

    // firstAttribute gives flag value 1 in the stored flags, secondAttribute value 4.
    NewModuleReference(utils::UniqueModuleIdentifier identifier, bool firstAttribute, bool secondAttribute,
                       std::shared_ptr<PathTokenReference> fileNameToken);

    std::int64_t getId() const override { return m_id; }
    const utils::UniqueModuleIdentifier& getIdentifier() const override { return m_identifier; }
    bool setMetadata(const da::ModuleMetadata& metadata) override;
    bool setReputation(utils::TimePoint time, const cloudutils::CloudData& answer,
                       std::chrono::steady_clock::time_point storedAt) override;

    // Saves the file-name token, then runs PROC_INSERT_MODULE; true when the row was created here. A
    // module that exists already (same hashes, perhaps inserted by another writer) gets its flags
    // through UPDATE_MODULE_FLAGS and false. SqlWriterError "Failed to insert new module" without a row.
    bool insert(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements);
    // Forgets an id that came from an insert whose transaction was rolled back.
    void forgetId() noexcept { m_id = -1; }

    // The hashes insert writes into a row it creates: the metadata's when the module has some.
    utils::UniqueModuleIdentifier insertedIdentifier() const;
    // The stored flags: 1 for the first attribute, plus 4 for the second.
    std::int32_t flags() const noexcept;
    const std::shared_ptr<PathTokenReference>& fileNameToken() const noexcept { return m_fileNameToken; }
    const std::optional<da::ModuleMetadata>& metadata() const noexcept { return m_metadata; }
    const std::optional<Reputation>& reputation() const noexcept { return m_reputation; }

private:
    std::int64_t m_id = -1;
    utils::UniqueModuleIdentifier m_identifier;
    bool m_firstAttribute;
    bool m_secondAttribute;
    std::shared_ptr<PathTokenReference> m_fileNameToken;
    std::optional<da::ModuleMetadata> m_metadata;
    std::optional<Reputation> m_reputation;
};

}  // namespace eventwriter
