#pragma once

#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"

class IReporting;

namespace da
{
class IDataAccessFactory;
}

namespace rules
{

// Learning mode after the rules and exclusions moved to the cloud rule service: off for good. Built
// once at start, it removes what a learning period left in the database.
class DummyLearningPeriodExclusionCreator final : public ILearningPeriodExclusionCreator
{
public:
    DummyLearningPeriodExclusionCreator(IReporting& reporting, da::IDataAccessFactory& dataAccessFactory);

    bool isEnabled() const override { return false; }
    bool run(bool) override { return false; }
    std::shared_ptr<dbc::DbPurgeListener> purgeListener() override { return nullptr; }
};

}  // namespace rules
