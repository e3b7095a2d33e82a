#pragma once

#include "db/access/DataAreaSupplier.h"
#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"

class IReporting;

namespace da
{
class IAutoExclusionsData;
class IConfigurationData;
}  // namespace da

namespace rules
{

// Learning mode after the rules and exclusions moved to the cloud rule service: off for good. Built
// once at start, it removes what a learning period left in the database: the watched groups and the period's
// configuration rows, through one object of `data`.
class DummyLearningPeriodExclusionCreator final : public ILearningPeriodExclusionCreator
{
public:
    DummyLearningPeriodExclusionCreator(
        IReporting& reporting, const da::DataAreasSupplier<da::IAutoExclusionsData, da::IConfigurationData>& data);

    bool isEnabled() const override { return false; }
    bool run(bool) override { return false; }
    std::shared_ptr<dbc::DbPurgeListener> purgeListener() override { return nullptr; }
};

}  // namespace rules
