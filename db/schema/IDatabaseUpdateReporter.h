#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/schema/ProgressReporter.h"

namespace dbc
{

// The report of one database creation or update: the sink its steps log to, the progress they
// announce, and the statements they run with their failures.
class IDatabaseUpdateReporter : public IReporting, public ProgressReporter
{
public:
    ~IDatabaseUpdateReporter() override = default;
    void reportError(const std::string& text) { reportErrorText(text); }
    void reportException(const std::exception& e) { reportErrorText(e.what()); }
    virtual void reportSqlError(const dbc::SQLException& e) = 0;
    virtual void queryStarted(const std::string& sql, std::size_t index, char category) = 0;
    virtual void queryFinished() = 0;

protected:
    virtual void reportErrorText(const std::string& text) = 0;
};

}  // namespace dbc
