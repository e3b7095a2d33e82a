#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "cloud/reputation/ICloudUtils.h"

namespace utils
{
class ConfigurationManager;
}

namespace cloudutils
{

// The reputation client of test set-ups: answers from the settings section "MockRepunet" and never
// touches the network. Entries: "<40 hex digits of a SHA-1> = age, reputation, status, volume"; the
// key "*" answers every module the table does not know.
class RepunetMock : public ICloudUtils
{
public:
    // Throws std::runtime_error on a malformed entry.
    explicit RepunetMock(const utils::ConfigurationManager& configuration);
    ~RepunetMock() override;

    int getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, CloudDataMap& results) override;

    std::size_t size() const;

private:
    struct Table;

    // The record for the identifier, merging what is known under either of its digests.
    std::optional<CloudData> find(const utils::UniqueModuleIdentifier& identifier);

    mutable std::mutex m_mutex;
    std::unique_ptr<Table> m_table;
    std::optional<CloudData> m_wildcard;
};

}  // namespace cloudutils
