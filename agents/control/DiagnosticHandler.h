#pragma once

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace da
{
class IDataAccessFactory;
}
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
    DiagnosticHandler(IReporting& reporting, da::IDataAccessFactory& dataAccess, groups::IMachineDirectory& machines);

    web::HttpReply uploadErrors(const web::HttpRequest& request, web::HttpRequestBodyView body);

private:
    IReporting& m_reporting;
    da::IDataAccessFactory& m_dataAccess;
    groups::IMachineDirectory& m_machines;
};

}  // namespace control_channel
