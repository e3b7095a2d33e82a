/*
 * Picks the directory to read when opened, then hands out its certificates one by one through the
 * PEM reader. Opening again repeats the choice, so a policy folder filled meanwhile takes effect.
 */
#include "common/tls/DirectoryStoreProvider.h"

#include <filesystem>

#include "common/reporting/IReporting.h"

namespace cert
{

DirectoryStoreProvider::DirectoryStoreProvider(std::string directory)
    : m_directory(std::move(directory)),
      m_reader({"Failed open cert file: {0}", "Failed read or convert data from cert file: {0}"})
{
}

bool DirectoryStoreProvider::open(IReporting& reporting)
{
    namespace fs = std::filesystem;
    // Cleared first so that a failed reopening leaves nothing to enumerate.
    m_open = false;
    std::error_code error;
    fs::path chosen = m_directory;
    const fs::path policy = chosen / "policy";
    // On failure is_empty returns false, which would read as "has content"; the error test rules
    // that out.
    if (fs::is_directory(policy, error) && !fs::is_empty(policy, error) && !error)
        chosen = policy;

    error.clear();
    // A missing directory is created and so reads as empty.
    fs::create_directories(chosen, error);
    if (error)
    {
        reporting.error("Failed to ensure existence of directory: {}", error.message());
        return false;
    }
    if (!m_reader.start(chosen, error))
    {
        reporting.error("Failed to initialize iteration in directory: {}", error.message());
        return false;
    }
    m_open = true;
    return true;
}

cert::X509Ptr DirectoryStoreProvider::next(IReporting& reporting)
{
    if (!m_open)
        return nullptr;
    return m_reader.next(reporting);
}

}  // namespace cert
