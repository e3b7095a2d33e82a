#pragma once

#include <memory>

namespace dbc
{
class DbPurgeListener;
}

namespace rules
{

// At the end of a learning period, turns the alarms the rules raised during it into exclusions.
class ILearningPeriodExclusionCreator
{
public:
    virtual ~ILearningPeriodExclusionCreator() = default;

    // False for the stand-by creator used once rules and exclusions live in the cloud rule service.
    virtual bool isEnabled() const = 0;
    // True when at least one exclusion was created. Without force, nothing happens before the period's end.
    virtual bool run(bool force) = 0;
    // The listener to add to the database purge task; empty when there is none.
    virtual std::shared_ptr<dbc::DbPurgeListener> purgeListener() = 0;
};

using ILearningPeriodExclusionCreatorPtr = std::shared_ptr<ILearningPeriodExclusionCreator>;

}  // namespace rules
