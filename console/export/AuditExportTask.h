#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/scheduler/PeriodicTask.h"
#include "db/access/ActionHistoryView.h"
#include "db/access/DataAreaSupplier.h"
#include "events/reporters/AuditInfo.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace da
{
class IActionHistoryData;
class IConfigurationData;
}  // namespace da

namespace audit_log
{

// One place the audit records go to, with its own position in the database's configuration values.
struct AuditExportDestination
{
    // Takes the records to publish and the records that only move the position (both in row order) and
    // returns the new position.
    using Exporter = std::function<std::int64_t(const std::vector<audit_log::AuditInfo>& published,
                                                const std::vector<audit_log::AuditInfo>& positionOnly)>;

    std::string name;
    std::string positionKey;
    std::int64_t lastExportedId = -1;  // -1 until read from the database
    Exporter exporter;
};

// Reads the action history in id order, one batch per destination and run, turns the exportable rows into
// audit records and hands them to each destination; a destination's position moves only once its new
// value is stored, so a failed export offers the same rows again on the next run.
class AuditExportTask : public utils::PeriodicTask
{
public:
    using Details = std::vector<std::pair<std::string, std::string>>;
    // The names of the column filters an alarm row refers to, by filter id.
    using FilterNames = std::unordered_map<int, std::string>;

    // The positions and the filter names, and the action history, of one object per destination and run.
    using Data = da::DataAreasSupplier<da::IConfigurationData, da::IActionHistoryData>;

    // Server.TALISOAuditExportInterval (a duration, or a plain number of minutes; 1 minute) and
    // Server.TALISOAuditExportItemsLimit (200) are read here; the first run is due now. `time` serves the runs
    // until the scheduler hands over its own.
    AuditExportTask(IReporting& reporting, const utils::ConfigurationManager& configuration, Data data,
                    std::vector<AuditExportDestination> destinations, utils::ITimeSource& time);

    void run();
    void exportTarget(AuditExportDestination& destination);

    // The kind of a row's operation on its object type; 0 when the row is not exported.
    static std::int32_t kindOf(std::int32_t operation, std::int32_t objectType);
    // An alarm row names its filter: from the names given, read into them first when they are still
    // unread, or read for this row alone without them.
    static Details buildAuditDetails(std::int32_t kind, const ah::ActionHistoryView& row, da::IConfigurationData& data,
                                     std::optional<FilterNames>* filterNames = nullptr);

    std::int32_t batchLimit() const noexcept { return m_batchLimit; }
    const std::vector<AuditExportDestination>& destinations() const noexcept { return m_destinations; }

private:
    IReporting& m_log;
    Data m_data;
    std::int32_t m_batchLimit;
    std::vector<AuditExportDestination> m_destinations;
    // Read once; a failed read leaves it unread, so that the next alarm row to export reads it again.
    std::optional<FilterNames> m_filterNames;
};

}  // namespace audit_log
