#pragma once

#include "console/audit/RemoteSyslogSettings.h"
#include "console/audit/RemoteSyslogWriter.h"

class IReporting;

namespace remote_syslog
{

// The factory the writer calls for each batch: a new TLS connection wrapper when the settings ask for a
// secure connection, a new TCP one otherwise, each with its own copy of the settings. `reporting` must
// outlive the factory and what it makes.
RemoteSyslogConnectionFactory makeConnectionFactory(IReporting& reporting, const RemoteSyslogSettings& settings);

}  // namespace remote_syslog
