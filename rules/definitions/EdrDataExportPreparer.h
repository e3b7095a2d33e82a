#pragma once

#include <set>

#include <boost/uuid/uuid.hpp>

#include "db/access/DataAreaSupplier.h"

class IReporting;

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace da
{
class ICloudExportData;
class IRulesVersionsData;
}  // namespace da

namespace rules
{

// Turns the module safe flags, which the cloud does not know, into ordinary exclusions in the export's
// additional tables before the one-time export, and empties those tables after it.
class EdrDataExportPreparer
{
public:
    // Reads EdrDataExporter.ExcludedRulesGuids and EdrDataExporter.RulesAllowedWithOrGuids; a list with a
    // bad GUID is logged and counts as empty.
    EdrDataExportPreparer(IReporting& reporting, groups::IGroupsManager& groups,
                          utils::ConfigurationManager& configuration);

    // True when the export may run. The tables are filled, and the safe flags read, on one object of data.
    bool prepare(const da::DataAreasSupplier<da::ICloudExportData, da::IRulesVersionsData>& data);
    // Never throws.
    void cleanUp(const da::DataAreaSupplier<da::ICloudExportData>& data);

private:
    IReporting& m_reporting;
    groups::IGroupsManager& m_groups;
    utils::ConfigurationManager& m_configuration;
    std::set<boost::uuids::uuid> m_excludedRules;
    std::set<boost::uuids::uuid> m_rulesAllowedWithOr;
};

}  // namespace rules
