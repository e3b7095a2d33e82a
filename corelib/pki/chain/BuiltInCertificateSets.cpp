#include "corelib/pki/chain/BuiltInCertificateSets.h"

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

namespace
{
// The bundles named when the build was configured (empty when none was).
#include "corelib/pki/chain/BuiltInRootsData.inc"

constexpr std::string_view kBlockBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kBlockEnd = "-----END CERTIFICATE-----";
}  // namespace

bool BuiltInCertificateSets::readBundle(std::string_view text, std::vector<std::vector<std::uint8_t>>& out) noexcept
{
    try
    {
        for (std::size_t at = text.find(kBlockBegin); at != std::string_view::npos; at = text.find(kBlockBegin, at))
        {
            const std::size_t end = text.find(kBlockEnd, at);
            if (end == std::string_view::npos)
                return false;
            const std::string_view block = text.substr(at, end + kBlockEnd.size() - at);
            ByteArray bytes;
            if (!bytes.Assign(static_cast<std::int64_t>(block.size()), block.data()))
                return false;
            CountedPtr<X509Certificate> certificate = CreateX509Certificate(bytes);
            if (!certificate || certificate->GetEncoded().IsEmpty())
                return false;
            const ByteArray& der = certificate->GetEncoded();
            out.emplace_back(der.GetData(), der.GetData() + der.GetLength());
            at = end + kBlockEnd.size();
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

BuiltInCertificateSets BuiltInCertificateSets::fromPem(std::string_view makerRoots, std::string_view anchors) noexcept
{
    BuiltInCertificateSets sets;
    std::vector<std::vector<std::uint8_t>> maker;
    std::vector<std::vector<std::uint8_t>> further;
    if (!readBundle(makerRoots, maker) || !readBundle(anchors, further))
    {
        sets.m_spoiled = true;
        return sets;
    }
    try
    {
        sets.m_makerCount = maker.size();
        sets.m_certificates = std::move(maker);
        for (auto& certificate : further)
            sets.m_certificates.push_back(std::move(certificate));
        sets.makeBlobs();
    }
    catch (...)
    {
        sets.m_certificates.clear();
        sets.m_blobs.clear();
        sets.m_makerCount = 0;
        sets.m_spoiled = true;
    }
    return sets;
}

void BuiltInCertificateSets::makeBlobs()
{
    m_blobs.clear();
    m_blobs.reserve(m_certificates.size());
    for (const auto& certificate : m_certificates)
        m_blobs.push_back({certificate.data(), certificate.size()});
}

const BuiltInCertificateSets& BuiltInCertificateSets::compiledIn() noexcept
{
    static const BuiltInCertificateSets sets = fromPem(kMakerRootsPem, kAnchorsPem);
    return sets;
}

const CertificateBlob* BuiltInCertificateSets::get(char set, std::uint64_t* count) const noexcept
{
    std::uint64_t size = 0;
    const CertificateBlob* first = nullptr;
    if (m_spoiled)
        size = 1;
    else if (set == 'A')
        size = m_makerCount;
    else if (set == 'B')
        size = m_blobs.size();
    if (size != 0 && !m_spoiled)
        first = m_blobs.data();
    if (count != nullptr)
        *count = size;
    return first;
}

}  // namespace corelib
