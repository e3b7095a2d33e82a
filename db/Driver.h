#pragma once

#include <memory>

#include "db/Connection.h"
#include "db/ConnectionSettings.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace dbc
{

class Driver
{
public:
    virtual ~Driver() = default;
    // A connected session, or a thrown SQLException. `time` ages the session's cached statements and
    // must outlive it.
    virtual ConnectionPtr createConnection(const ConnectionSettings& settings, IReporting& sink,
                                           utils::ITimeSource& time) = 0;
    virtual void threadInit() = 0;
    virtual void threadEnd() = 0;
};

}  // namespace dbc
