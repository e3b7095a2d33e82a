#pragma once

#include <memory>

#include "db/Connection.h"
#include "db/ConnectionSettings.h"

class IReporting;

namespace dbc
{

class Driver
{
public:
    virtual ~Driver() = default;
    // A connected session, or a thrown SQLException.
    virtual ConnectionPtr createConnection(const ConnectionSettings& settings, IReporting& sink) = 0;
    virtual void threadInit() = 0;
    virtual void threadEnd() = 0;
};

}  // namespace dbc
