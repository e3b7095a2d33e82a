#include "cloud/telemetry/TelemetryTrustStore.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "common/tls/CertificateStore.h"

namespace telemetry
{

namespace
{

// One line per entry, sorted; a folder that cannot be listed has a line saying so, so that it coming back counts
// as a change.
void appendListing(std::string& out, const std::string& directory)
{
    std::vector<std::string> lines;
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error))
    {
        std::error_code entryError;
        // Through symbolic links, as the readers open them: a link pointed elsewhere changes the target's times.
        const auto time = std::filesystem::last_write_time(it->path(), entryError);
        const auto size = entryError ? 0 : std::filesystem::file_size(it->path(), entryError);
        lines.push_back(fmt::format("{}\t{}\t{}\t{}", it->path().filename().string(),
                                    entryError ? -1 : static_cast<long long>(size),
                                    entryError ? 0 : static_cast<long long>(time.time_since_epoch().count()),
                                    entryError ? entryError.value() : 0));
    }
    std::sort(lines.begin(), lines.end());
    out += directory;
    out += error ? "\tunreadable\n" : "\n";
    for (const std::string& line : lines)
    {
        out += line;
        out += '\n';
    }
}

}  // namespace

TelemetryTrustStore::TelemetryTrustStore(std::string directory, std::string systemDirectory)
    : m_directory(std::move(directory)), m_systemDirectory(std::move(systemDirectory))
{
}

std::string TelemetryTrustStore::listing() const
{
    std::string out;
    appendListing(out, m_systemDirectory);
    if (!m_directory.empty())
        appendListing(out, m_directory);
    return out;
}

X509_STORE* TelemetryTrustStore::acquire(IReporting& reporting)
{
    std::lock_guard lock(m_mutex);
    std::string now = listing();
    if (!m_store || now != m_listing)
    {
        cert::CertificateStore store = cert::buildTrustStoreProviders(m_directory, reporting, m_systemDirectory);
        m_store.reset(store.release());
        m_listing = std::move(now);
    }
    if (!m_store || X509_STORE_up_ref(m_store.get()) != 1)
        return nullptr;
    return m_store.get();
}

}  // namespace telemetry
