#pragma once

#include <memory>
#include <string>

#include "db/Driver.h"

namespace dbc::my_sql
{

class LibMariaDB;

// The MySQL driver: loads the client library once and makes connected sessions over it.
class DriverImpl : public Driver
{
public:
    explicit DriverImpl(const std::string& libraryPath = "libmariadb.so.3");
    ~DriverImpl() override;

    ConnectionPtr createConnection(const ConnectionSettings& settings, IReporting& sink,
                                   utils::ITimeSource& time) override;
    void threadInit() override;
    void threadEnd() override;

private:
    std::shared_ptr<LibMariaDB> m_library;
};

}  // namespace dbc::my_sql
