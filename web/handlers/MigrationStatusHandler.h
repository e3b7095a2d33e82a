#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace da
{
class IPurgeData;
}  // namespace da
namespace utils
{
class ConfigurationManager;
}

namespace web
{

// The database migration mode and, while it is off, the database purge: whether one runs, when the current
// or next one starts and when it is expected to end.
struct MigrationStatus
{
    struct Purge
    {
        bool status = false;
        std::optional<utils::TimePoint> std;
        std::optional<utils::TimePoint> etc;
    };

    bool status = false;
    std::optional<Purge> purge;
};

struct MigrationStatusRequest
{
    bool valid = false;
    bool value = false;
};

// {"status": true|false} or an integer (non-zero is on); anything else is invalid.
MigrationStatusRequest parseMigrationStatusRequest(std::string_view body);
std::string writeMigrationStatus(const MigrationStatus& status);
// The mean duration of the finished purges (status 0) whose times convert; nothing without one.
std::optional<utils::Ticks> averagePurgeDuration(const std::vector<da::PurgeStats>& purges);

// GET and POST "/MIGRATION" of the web console.
class MigrationStatusHandler
{
public:
    // The next purge is placed from time's wall clock; the purges are read from the supplier's objects.
    MigrationStatusHandler(IReporting& reporting, utils::ConfigurationManager& configuration,
                           da::DataAreaSupplier<da::IPurgeData> purges, utils::ITimeSource& time);

    HttpReply getStatus(const HttpRequest& request, HttpRequestBodyView body);
    HttpReply setStatus(const HttpRequest& request, HttpRequestBodyView body);

    bool isMigrationOn() const;
    utils::TimePoint nextScheduledPurgeTime() const;

private:
    HttpReply replyStatus(bool migration) const;
    MigrationStatus::Purge purgeStatus() const;

    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    da::DataAreaSupplier<da::IPurgeData> m_purges;
    utils::ITimeSource& m_time;
};

}  // namespace web
