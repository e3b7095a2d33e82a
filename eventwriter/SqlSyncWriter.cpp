/*
 * Reads the expiration interval from the configuration and hands it, with the services and
 * thresholds, to a new writer, which therefore needs no parsing of its own.
 */
#include "eventwriter/SqlSyncWriter.h"

#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/utils/DurationText.h"
#include "eventwriter/SqlSyncWriterImpl.h"

namespace eventwriter
{

std::unique_ptr<SqlSyncWriter> createSqlSyncWriter(SqlSyncWriterServices services,
                                                   std::optional<SqlSyncWriter::TimestampThresholds> thresholds)
{
    // 86,400 seconds times 10,000,000 ticks of 100 ns, used when the setting gives no duration.
    constexpr utils::Ticks kOneDay{864'000'000'000};
    const utils::Ticks vqrExpirationInterval =
        utils::durationOrDefault(services.configuration.findStringAtPath("Server.VqrExpirationInterval"), kOneDay);
    return std::make_unique<eventwriter::SqlSyncWriterImpl>(std::move(services), thresholds, vqrExpirationInterval);
}

}  // namespace eventwriter
