#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "cloud/connect/CommonServiceImpl.h"
#include "cloud/connect/ConnectStatus.h"
#include "db/access/DataAreaSupplier.h"
#include "quillet/os_integration/v1/processes.grpc.pb.h"

namespace da
{
class IAlarmRecordsData;
class IProcessesData;
struct KorvanConnectProcess;
}  // namespace da

namespace vq::server::connect_integration::internal
{

// The largest process tree one call hands out; a deeper or wider subtree is cut there.
inline constexpr std::size_t kMaximumProcessTreeNodes = 10000;

// The stored processes of the connect API: the tree of processes below a process, read from the database
// for a caller who may read the process's computer group. Listing processes is not offered.
class ProcessesImpl : public korvan::quillet::os_integration::v1::Processes::Service, private CommonServiceImpl
{
public:
    using DataAreas = da::DataAreasSupplier<da::IAlarmRecordsData, da::IProcessesData>;

    // A process's group comes from the alarm records' area, its tree from the processes'; one data-access object
    // per call.
    ProcessesImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, DataAreas data,
                  const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : CommonServiceImpl(reporting, authenticator, publicApi, configuration), m_data(std::move(data))
    {
    }

    grpc::Status GetProcessTree(grpc::ServerContext* context,
                                const korvan::quillet::os_integration::v1::GetProcessTreeRequest* request,
                                korvan::quillet::os_integration::v1::GetProcessTreeResponse* response) override;
    grpc::Status ListProcesses(grpc::ServerContext* context,
                               const korvan::quillet::os_integration::v1::ListProcessesRequest* request,
                               korvan::quillet::os_integration::v1::ListProcessesResponse* response) override;

private:
    DataAreas m_data;
};

// Fills the node with the stored process and the tree below it, depth first, children in stored order:
// `depth` levels below the root (a negative depth reads the whole subtree), each process once, at most
// maximumNodes nodes. Two reads per process; a process whose record cannot be read leaves its node empty.
void fillProcessTree(std::int64_t rootId, std::int64_t depth, da::IProcessesData& processes,
                     korvan::quillet::os_integration::v1::ProcessTreeNode& root,
                     std::size_t maximumNodes = kMaximumProcessTreeNodes);

// The stored process as the connect API shows it.
korvan::quillet::os_integration::v1::Process makeProcess(const da::KorvanConnectProcess& record);

}  // namespace vq::server::connect_integration::internal
