#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "common/tls/OpenSslPointers.h"

class IReporting;

namespace cert
{

// Walks the regular files of one directory and reads each as a PEM certificate. Shared by the trust
// store's providers, which differ in how they choose the directory and in their log texts.
class PemDirectoryReader
{
public:
    struct Texts
    {
        const char* openFailed;     // "{}": the file
        const char* convertFailed;  // "{}": the file, then OpenSSL's text
    };

    explicit PemDirectoryReader(Texts texts) : m_texts(texts) {}

    // Starts a new walk of the directory; false with the error when it cannot be iterated.
    bool start(const std::filesystem::path& directory, std::error_code& error);
    // The next certificate, or null at the end.
    X509Ptr next(IReporting& reporting);

private:
    Texts m_texts;
    std::optional<std::filesystem::directory_iterator> m_iterator;
    // Canonical paths already read: a system store links several names to one file.
    std::set<std::filesystem::path> m_seen;
};

}  // namespace cert
