#pragma once

// What the two export calls' clients share. Included by their sources only: it brings in gRPC.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <grpcpp/support/status.h>

#include "cloud/microservices/MicroserviceCallSupport.h"
#include "cloud/migration/IMigrationStreamServices.h"
#include "common/reporting/IReporting.h"

namespace microservice_api
{

// The writing half of one open export call: requests go out in order, each traced when the call logs,
// until the first one the stream refuses or the writes are done; the call's final status is taken once.
// Writer is the generated stream (client-streaming or bidirectional).
template <class Request, class Writer>
class MigrationStreamWriter
{
public:
    MigrationStreamWriter(IReporting& reporting, bool log, const char* logName, std::unique_ptr<Writer> writer)
        : m_reporting(reporting), m_log(log), m_logName(logName), m_writer(std::move(writer))
    {
    }

    // False at the first request that could not be written; onSent gets sequenceOf(request) of every other.
    template <class SequenceOf>
    bool write(const std::vector<Request>& requests, const OnSent& onSent, SequenceOf sequenceOf)
    {
        for (const Request& request : requests)
        {
            trace(request);
            if (m_writesDone || !m_writer->Write(request))
                return false;
            onSent(sequenceOf(request));
        }
        return true;
    }

    void writesDone()
    {
        if (m_writesDone)
            return;
        m_writesDone = true;
        m_writer->WritesDone();
    }

    grpc::Status finish()
    {
        if (!m_status)
            m_status = m_writer->Finish();
        return *m_status;
    }

    bool finished() const noexcept { return m_status.has_value(); }

    template <class Message>
    void trace(const Message& message) const
    {
        if (m_log && m_reporting.passes(Debug))
            m_reporting.debug("{}: {}", m_logName, messageTraceText(message));
    }

    Writer& stream() noexcept { return *m_writer; }

private:
    IReporting& m_reporting;
    bool m_log;
    const char* m_logName;
    std::unique_ptr<Writer> m_writer;
    bool m_writesDone = false;
    std::optional<grpc::Status> m_status;
};

}  // namespace microservice_api
