#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/CloudData.h"

namespace cloudutils
{

using CloudDataMap = std::unordered_map<utils::UniqueModuleIdentifier, CloudData>;

// What every query answers while the deployment has named no reputation service: nothing was sent, and
// nothing failed that an operator could mend by waiting.
inline constexpr int kReputationServiceNotConfigured = 5100;

// The reputation client: every user of the reputation service works through this interface, whether the
// real client or the settings-driven double of test set-ups stands behind it. Safe to call from many
// threads at once.
class ICloudUtils
{
public:
    virtual ~ICloudUtils();

    // Looks up a batch. 0 when every query succeeded, else the error code of a failed one; the records of
    // the queries that did succeed are in `results` either way. An identifier that already has an entry in
    // `results` keeps it.
    virtual int getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, CloudDataMap& results) = 0;

    // The single-module form: `result` holds the record when the lookup produced one and is emptied
    // otherwise; returns what the batch lookup returned.
    virtual int getModuleCloudData(const utils::UniqueModuleIdentifier& module, std::optional<CloudData>& result);

    // 0 when the service answers, else the error code of the last attempt.
    virtual int checkConnection();
    // The same check under the name some callers know it by.
    int checkConnectivity() { return checkConnection(); }

    // Digests put into queries so far, failed queries included.
    virtual std::int64_t getQueriedHashesCount();
};

using ICloudUtilsPtr = std::unique_ptr<ICloudUtils>;

}  // namespace cloudutils
