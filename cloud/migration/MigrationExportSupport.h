#pragma once

// What the two export workers share. Included by their sources only: it brings in protobuf.

#include <cstdint>
#include <exception>
#include <string_view>

#include <google/protobuf/timestamp.pb.h>
#include <grpcpp/support/status.h>

#include "cloud/incidents/GrpcStatusText.h"
#include "common/reporting/IReporting.h"
#include "common/utils/Ticks.h"

namespace nimbra
{

// Ticks of 100 ns since 1970 as a protobuf timestamp.
inline void setTimestamp(google::protobuf::Timestamp& target, std::int64_t ticks)
{
    target.set_seconds(ticks / utils::kTicksPerSecond);
    target.set_nanos(static_cast<std::int32_t>(ticks % utils::kTicksPerSecond) * 100);
}

// One export stream from its first request to its close. push sends the requests and tells whether all went
// out; store records the service's answers, which it reads after the close, and tells whether they account
// for every entry. The worker's name starts each log line. OK only when the stream closed well and the answers
// say everything was taken; the close's own failure when it failed; CANCELLED otherwise, and for an exception,
// after which the stream is still closed.
template <typename Migrator, typename Push, typename Store>
grpc::Status runExportStream(IReporting& reporting, std::string_view worker, Migrator& migrator, Push&& push,
                             Store&& store)
{
    try
    {
        const bool pushed = push();
        if (!pushed)
            reporting.error("{}: Unable to export all data", worker);
        const grpc::Status closed = migrator.close();
        reporting.info("{}: Exporting stream state - {}", worker, closed);
        const bool stored = store(pushed);
        if (closed.ok() && stored)
        {
            reporting.info("{}: Data export completed", worker);
            return grpc::Status::OK;
        }
        reporting.info("{}: Data export incomplete", worker);
        return closed.ok() ? grpc::Status::CANCELLED : closed;
    }
    catch (const std::exception& e)
    {
        const grpc::Status closed = migrator.close();
        reporting.error("{}: {} - {}", worker, e.what(), closed);
        reporting.info("{}: Data export incomplete", worker);
        return grpc::Status::CANCELLED;
    }
}

}  // namespace nimbra
