#pragma once

#include <functional>
#include <memory>

#include <boost/uuid/uuid.hpp>

#include "console/audit/IRemoteSyslogConnectionWrapper.h"
#include "console/audit/IRemoteSyslogWriter.h"

class IReporting;

namespace remote_syslog
{

// Makes a new connection wrapper each time it is called; the caller owns it.
using RemoteSyslogConnectionFactory = std::function<std::unique_ptr<IRemoteSyslogConnectionWrapper>()>;

// The writer of audit entries as RFC 5424 lines whose message is a LEEF 2.0 event; `identity` is this
// server's UUID, written as the syslog host name. `reporting` must outlive the writer.
std::shared_ptr<IRemoteSyslogWriter> createRemoteSyslogWriter(IReporting& reporting, const boost::uuids::uuid& identity,
                                                              RemoteSyslogConnectionFactory connectionFactory);

}  // namespace remote_syslog
