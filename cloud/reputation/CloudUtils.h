#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cloud/reputation/ICloudUtils.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace cloudutils
{

class VexornQuery;

// The client of the reputation service: batches of modules are asked by SHA-256 where they have one
// (again by SHA-1 when that fails), by SHA-1 otherwise; failed sends are retried with growing waits.
// Serves every thread at once; each call works on a query of its own.
class CloudUtils : public ICloudUtils
{
public:
    // Waits up to the given ticks; true when the server is stopping and retries must end.
    using Waiter = std::function<bool(std::int64_t ticks)>;

    static constexpr std::int32_t kAttempts = 5;

    // The time source's wall clock checks the replies' server time; it must outlive the client. The waiter
    // defaults to the process stop event.
    explicit CloudUtils(utils::ITimeSource& time, Waiter waiter = {});

    int getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, CloudDataMap& results) override;
    int checkConnection() override;
    std::int64_t getQueriedHashesCount() override;

    std::uint32_t keyIndex() const { return m_keyIndex.load(); }

private:
    using Group = std::vector<const utils::UniqueModuleIdentifier*>;

    int queryBySha256(const Group& group, CloudDataMap& results);
    int queryBySha1(const Group& group, CloudDataMap& results);
    int startQuery(VexornQuery& query, int kind, std::size_t items);
    // Sends with retries; on success stores the key index and, with a group, decodes the items.
    int sendWithRetries(VexornQuery& query, std::int32_t attempts, const Group* group, CloudDataMap* results);

    std::int32_t m_attempts = kAttempts;
    std::atomic<std::uint32_t> m_keyIndex{0};
    std::atomic<std::int64_t> m_queriedHashes{0};
    utils::ITimeSource& m_time;
    Waiter m_wait;
};

// Creates the reputation client: the settings-driven double when `mock` is set (the command-line
// option mockCloud), else the real client. Applies the private-server settings of "RepunetConnection"
// first. Throws when the double's settings are malformed. `time` is the real client's clock and must
// outlive it; `waiter` replaces the stop-event wait between attempts (tests).
std::unique_ptr<ICloudUtils> createCloudUtils(bool mock, const utils::ConfigurationManager& configuration,
                                              IReporting& reporting, utils::ITimeSource& time,
                                              CloudUtils::Waiter waiter = {});

}  // namespace cloudutils
