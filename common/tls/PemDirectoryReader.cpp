/*
 * Steps through a directory and turns its regular files into certificates on demand. start comes
 * first; each next then resumes where the last one stopped and passes over entries it cannot use,
 * logging files that fail to open or parse. An empty iterator means no walk is under way, and next
 * then returns null.
 */
#include "common/tls/PemDirectoryReader.h"

#include <cstdio>

#include <openssl/err.h>
#include <openssl/pem.h>

#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslError.h"

namespace cert
{

bool PemDirectoryReader::start(const std::filesystem::path& directory, std::error_code& error)
{
    m_seen.clear();
    m_iterator.reset();
    std::filesystem::directory_iterator iterator(directory, error);
    if (error)
        return false;
    m_iterator = std::move(iterator);
    return true;
}

X509Ptr PemDirectoryReader::next(IReporting& reporting)
{
    while (m_iterator && *m_iterator != std::filesystem::directory_iterator())
    {
        // Copied before the increment, which invalidates the reference to the current entry.
        const std::filesystem::directory_entry entry = **m_iterator;
        std::error_code error;
        m_iterator->increment(error);
        // A failed step ends the walk after this entry, which is still read.
        if (error)
            m_iterator.reset();

        std::error_code statusError;
        if (!entry.is_regular_file(statusError))
            continue;
        const auto canonical = std::filesystem::canonical(entry.path(), statusError);
        // A path that cannot be resolved skips the duplicate check and is still tried.
        if (!statusError && !m_seen.insert(canonical).second)
            continue;

        const std::string path = entry.path().string();
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
        {
            reporting.error(fmt::runtime(m_texts.openFailed), path);
            continue;
        }
        BioPtr bio(BIO_new_fp(file, BIO_CLOSE));
        if (!bio)
        {
            // BIO_CLOSE makes the BIO close the file; without a BIO it is still ours to close.
            std::fclose(file);
            reporting.error("Failed create OpenSSL BIO");
            m_iterator.reset();
            return nullptr;
        }
        X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate)
        {
            reporting.error(fmt::runtime(m_texts.convertFailed), path, takeOpenSslErrorText());
            continue;
        }
        return certificate;
    }
    m_iterator.reset();
    return nullptr;
}

}  // namespace cert
