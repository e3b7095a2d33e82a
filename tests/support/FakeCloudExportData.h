#pragma once

#include "db/access/EdrExportRecords.h"
#include "db/access/ICloudExportData.h"
#include "db/access/Rule.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeCloudExportData : public da::ICloudExportData
{
public:
    bool prepareAdditionalTablesForEdrDataExport() override
    {
        return script.call<bool>("prepareAdditionalTablesForEdrDataExport");
    }
    bool cleanUpAdditionalTablesForEdrDataExport() override
    {
        return script.call<bool>("cleanUpAdditionalTablesForEdrDataExport");
    }
    bool insertAdditionalExclusionForEdrDataExport(const da::Exclusion&, std::string_view, std::int32_t,
                                                   const std::vector<std::int32_t>&) override
    {
        return script.call<bool>("insertAdditionalExclusionForEdrDataExport");
    }
    bool getRulesToConvertForExport(std::vector<da::RuleToConvertForExport>*) override
    {
        return script.call<bool>("getRulesToConvertForExport");
    }
    bool getBlockedEntitiesExportData(std::uint64_t, std::uint64_t, std::vector<da::BlockedEntityExportData>*) override
    {
        return script.call<bool>("getBlockedEntitiesExportData");
    }
    bool getBlockedEntitiesExportDataCount(std::uint64_t*) override
    {
        return script.call<bool>("getBlockedEntitiesExportDataCount");
    }
    bool getRulesExportData(std::uint64_t, std::uint64_t, std::vector<da::RuleExportData>*) override
    {
        return script.call<bool>("getRulesExportData");
    }
    bool getExclusionsExportData(std::uint64_t, std::uint64_t, std::vector<da::ExclusionExportData>*) override
    {
        return script.call<bool>("getExclusionsExportData");
    }
    bool getRulesExclusionsExportDataCount(std::uint64_t*, std::uint64_t*) override
    {
        return script.call<bool>("getRulesExclusionsExportDataCount");
    }
    bool setExportDataStatus(const da::ExportStatus&) override { return script.call<bool>("setExportDataStatus"); }
    bool updateRule(const da::Rule&, std::string_view, bool, int*, audit_log::IAuditContext*) override
    {
        return script.call<bool>("updateRule");
    }
    bool getRulesToConvert(std::vector<da::StoredRuleToConvert>*) override
    {
        return script.call<bool>("getRulesToConvert");
    }
    bool getExclusionsToConvert(std::vector<da::StoredRuleToConvert>*) override
    {
        return script.call<bool>("getExclusionsToConvert");
    }

    FakeDataScript script;
};

}  // namespace vqtest
