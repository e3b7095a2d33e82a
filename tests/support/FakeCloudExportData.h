/*
 * Stands in for the data area behind the EDR export, so exporting code can run in a test without a
 * database. Each method drops its arguments and hands its own name and return type to the shared
 * script, which decides whether the call throws or what comes back. No method looks at what
 * another was told, so preparing, inserting and cleaning up do not change later answers by
 * themselves, and their order is not enforced here.
 */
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
    void prepareAdditionalTablesForEdrDataExport() override
    {
        script.call<void>("prepareAdditionalTablesForEdrDataExport");
    }
    void cleanUpAdditionalTablesForEdrDataExport() override
    {
        script.call<void>("cleanUpAdditionalTablesForEdrDataExport");
    }
    void insertAdditionalExclusionForEdrDataExport(const da::Exclusion&, std::string_view, std::int32_t,
                                                   const std::vector<std::int32_t>&) override
    {
        // The exclusion, the text, the number and the list stop here; a test that has to check
        // them overrides this method.
        script.call<void>("insertAdditionalExclusionForEdrDataExport");
    }
    std::vector<da::RuleToConvertForExport> getRulesToConvertForExport() override
    {
        return script.call<std::vector<da::RuleToConvertForExport>>("getRulesToConvertForExport");
    }
    std::vector<da::BlockedEntityExportData> getBlockedEntitiesExportData(std::uint64_t, std::uint64_t) override
    {
        return script.call<std::vector<da::BlockedEntityExportData>>("getBlockedEntitiesExportData");
    }
    std::uint64_t getBlockedEntitiesExportDataCount() override
    {
        // Not worked out from the rows: with three blocked entities scripted and no count, this
        // still gives 0, so a test that needs the two to agree sets both.
        return script.call<std::uint64_t>("getBlockedEntitiesExportDataCount");
    }
    std::vector<da::RuleExportData> getRulesExportData(std::uint64_t, std::uint64_t) override
    {
        return script.call<std::vector<da::RuleExportData>>("getRulesExportData");
    }
    std::vector<da::ExclusionExportData> getExclusionsExportData(std::uint64_t, std::uint64_t) override
    {
        return script.call<std::vector<da::ExclusionExportData>>("getExclusionsExportData");
    }
    da::RulesExclusionsExportCount getRulesExclusionsExportDataCount() override
    {
        return script.call<da::RulesExclusionsExportCount>("getRulesExclusionsExportDataCount");
    }
    void setExportDataStatus(const da::ExportStatus&) override { script.call<void>("setExportDataStatus"); }
    std::optional<std::int32_t> updateRule(const da::Rule&, std::string_view, bool, audit_log::IAuditContext*) override
    {
        // The audit context is never touched, so a null pointer is harmless here and nothing is
        // audited through it.
        return script.call<std::optional<std::int32_t>>("updateRule");
    }
    std::vector<da::StoredRuleToConvert> getRulesToConvert() override
    {
        return script.call<std::vector<da::StoredRuleToConvert>>("getRulesToConvert");
    }
    std::vector<da::StoredRuleToConvert> getExclusionsToConvert() override
    {
        return script.call<std::vector<da::StoredRuleToConvert>>("getExclusionsToConvert");
    }

    // Public, so a test sets its answers directly, under the same names the methods above pass.
    FakeDataScript script;
};

}  // namespace vqtest
