#pragma once

#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace da
{
class IConsoleUsersData;
}  // namespace da
namespace groups
{
class IMachineDirectory;
}

namespace control_channel
{

// The route agents report their own errors on: the report is stored as it came, under the computer that
// sent it.
class DiagnosticHandler
{
public:
    // Each report is stored through a new object of the supplier.
    DiagnosticHandler(IReporting& reporting, da::DataAreaSupplier<da::IConsoleUsersData> reports,
                      groups::IMachineDirectory& machines);

    web::HttpReply uploadErrors(const web::HttpRequest& request, web::HttpRequestBodyView body);

private:
    IReporting& m_reporting;
    da::DataAreaSupplier<da::IConsoleUsersData> m_reports;
    groups::IMachineDirectory& m_machines;
};

}  // namespace control_channel
