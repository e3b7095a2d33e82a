#pragma once

#include <cstdint>

#include "common/reporting/IReporting.h"
#include "db/schema/IStoredRuleConverter.h"
#include "rules/definitions/RuleGroupConditions.h"

namespace da
{
class IGroupsData;
}  // namespace da

namespace rulez
{

// Converts the stored rules and exclusions to the current rule forms during a database upgrade: each
// definition is loaded, run through the requested converters and written back with its targets. A
// definition that cannot be read is logged and skipped; a database failure ends the run with
// std::runtime_error. The areas must work on the upgrade's connection.
class StoredRuleConverter : public dbc::IStoredRuleConverter
{
public:
    StoredRuleConverter(IReporting& reporting, StoredDefinitionAreas data, da::IGroupsData& groups);

    void convert(std::uint32_t flags, dbc::DatabaseUpdateResult& result) override;

private:
    IReporting& m_reporting;
    StoredDefinitionAreas m_data;
    da::IGroupsData& m_groups;
};

}  // namespace rulez
