#include "events/ingestion/AzureContainerWrapper.h"

#include <stdexcept>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "events/ingestion/AzureBlobClient.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/IAzureBlobClient.h"

namespace events
{

namespace
{

std::shared_ptr<IAzureBlobClient> makeClient(const AzureBlobStorageConfig& settings, utils::ITimeSource& time)
{
    try
    {
        return std::make_shared<AzureBlobClient>(settings, time, AzureBlobClient::Options{});
    }
    catch (const std::invalid_argument& e)
    {
        AzureContainerWrapper::check(false, {"invalid", "InvalidSettings", e.what()}, "connect");
        throw;
    }
}

}  // namespace

AzureContainerWrapper::AzureContainerWrapper(const AzureBlobStorageConfig& settings, IReporting& reporting,
                                             std::shared_ptr<IAzureBlobClient> client)
    : m_accountName(settings.accountName),
      m_containerName(settings.containerName),
      m_blobEndpoint(settings.blobEndpoint),
      m_useHttps(settings.useHttps),
      m_maxConcurrency(settings.maxConcurrency),
      m_reporting(reporting),
      m_client(std::move(client))
{
    connect();
}

AzureContainerWrapper::AzureContainerWrapper(const AzureBlobStorageConfig& settings, IReporting& reporting,
                                             utils::ITimeSource& time)
    : AzureContainerWrapper(settings, reporting, makeClient(settings, time))
{
}

AzureContainerWrapper::~AzureContainerWrapper() = default;

void AzureContainerWrapper::connect()
{
    // The key is the client's alone: it never reaches a message.
    m_reporting.info("AzureContainerWrapper: connect {} to {}", m_accountName, m_blobEndpoint);
    const AzureOutcome<> outcome = m_client->createContainer(m_containerName).get();
    if (outcome.success)
        return;
    if (outcome.error.code == "409" && outcome.error.codeName == "ContainerAlreadyExists")
    {
        m_reporting.info("AzureContainerWrapper: container already exists: {}", m_containerName);
        return;
    }
    check(outcome, "connect");
}

void AzureContainerWrapper::check(bool success, const AzureError& error, std::string_view label)
{
    if (success)
        return;
    const std::string text = fmt::format("AzureContainerWrapper::{} code:{} code_name:{} message:{}", label, error.code,
                                         error.codeName, error.message);
    if (error.code == "503")
        throw AzureBlobStorageServerBusyException(text);
    if (error.code == "404")
        throw AzureBlobStorageBlobNotFoundException(text);
    throw AzureBlobStorageException(text);
}

}  // namespace events
