#include "modules/framework/SignedModuleVerifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/store/DirectoryCertStore.h"
#include "platform/modules/DigestManifestVerifier.h"

namespace korvan_modules_framework
{
namespace
{
constexpr std::uint64_t kMaxSignedModuleSize = 512ull * 1024 * 1024;
constexpr std::uint64_t kMaxSignatureSize = 1024 * 1024;
constexpr const char* kDisallowedFolder = "disallowed";
// Chain results told apart in the log.
constexpr std::int32_t kRevokedOrDisallowed = 44;
constexpr std::int32_t kUsageOrConstraints = 55;
constexpr const char* kSignedContentType = "1.2.840.113549.1.7.1";

// Closes the trust context however the check ends.
struct TrustContextCloser
{
    void operator()(corelib::FileTrustVerifier* context) const noexcept
    {
        corelib::FileTrustVerifier::destroy(context);
    }
};
using TrustContext = std::unique_ptr<corelib::FileTrustVerifier, TrustContextCloser>;
}  // namespace

SignedModuleVerifier::SignedModuleVerifier(std::filesystem::path rootsFolder, IReporting& reporting,
                                           IModuleFileVerifierPtr alsoRequired, utils::ITimeSource* timeSource)
    : m_rootsFolder(std::move(rootsFolder)),
      m_reporting(reporting),
      m_alsoRequired(std::move(alsoRequired)),
      m_time(utils::timeSourceOrDefault(timeSource))
{
}

bool SignedModuleVerifier::verifyFile(const std::filesystem::path& file, std::uint32_t /*flags*/) const
{
    // A module that hands over a file it holds open names it by its descriptor; its signature lies beside the file
    // that descriptor opened.
    std::filesystem::path named = file;
    if (file.parent_path() == "/proc/self/fd")
    {
        std::error_code error;
        if (auto target = std::filesystem::read_symlink(file, error); !error && target.is_absolute())
            named = std::move(target);
    }
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        m_reporting.error("Korvan Modules: module file {} refused: it cannot be opened", file.string());
        return false;
    }
    const bool trusted = verifyOpenedFile(descriptor, named);
    ::close(descriptor);
    return trusted;
}

bool SignedModuleVerifier::verifyContent(const std::uint8_t* /*data*/, std::size_t /*size*/) const
{
    m_reporting.error("Korvan Modules: module content refused: it has no file, so no signature");
    return false;
}

bool SignedModuleVerifier::verifyOpenedFile(int descriptor, const std::filesystem::path& file) const
{
    const auto content = readWholeFile(openedFilePath(descriptor), kMaxSignedModuleSize);
    std::string why = content ? refusal(content->data(), content->size(), file) : "it cannot be read";
    if (why.empty() && m_alsoRequired && !m_alsoRequired->verifyOpenedFile(descriptor, file))
        why = "its digest is not in the trusted manifest";
    if (why.empty())
        return true;
    m_reporting.error("Korvan Modules: module file {} refused: {}", file.string(), why);
    return false;
}

std::string SignedModuleVerifier::refusal(const std::uint8_t* data, std::size_t size,
                                          const std::filesystem::path& file) const
{
    std::filesystem::path signaturePath = file;
    signaturePath += kSignatureSuffix;
    const auto signature = readWholeFile(signaturePath, kMaxSignatureSize);
    if (!signature || signature->empty())
        return "it has no readable signature " + signaturePath.filename().string();

    corelib::ByteArray encoded;
    if (!encoded.Assign(static_cast<std::int64_t>(signature->size()), signature->data()))
        return "out of memory";
    const auto outer = corelib::CPKCS7::ContentInfo::FromBytes(encoded, false);
    if (!outer || outer->GetContentType() != corelib::CPKCS7::kSignedDataOid)
        return "its signature is not a PKCS #7 signed-data message";
    auto signedData = corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
    if (!signedData || !signedData->GetSignerInfo())
        return "its signature cannot be read";
    if (signedData->GetContentInfo() && !signedData->GetContentInfo()->GetContent().IsEmpty())
        return "its signature carries content of its own instead of signing the file";

    corelib::HashAlgorithm::HashAlgorithmType type = corelib::HashAlgorithm::none;
    if (!signedData->GetSignerInfo()->GetDigestType(&type))
        return "its signature's digest algorithm is unknown";
    const auto hash = corelib::createHashAlgorithm(type);
    corelib::ByteArray content;
    corelib::ByteArray digest;
    if (!hash || !content.Assign(static_cast<std::int64_t>(size), data) || !hash->computeHash(content, digest))
        return "its digest cannot be computed";

    // The roots folder is a directory certificate store: its roots (with their usage side files and revocation
    // lists) and, in its "disallowed" folder, the certificates and trust lists no module signer may chain through.
    corelib::DirectoryCertStore store(m_rootsFolder, m_rootsFolder / kDisallowedFolder, false, false);
    if (!store.Open() || store.EnumCertificates(nullptr) == nullptr)
        return "no trusted roots in " + m_rootsFolder.string();
    TrustContext context(corelib::FileTrustVerifier::create(&store, nullptr, 1, nullptr));
    if (!context)
        return "the trusted roots in " + m_rootsFolder.string() + " cannot be read";

    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(m_time.now().time_since_epoch()).count();
    // Built for code signing: a signer whose certificate names its usages must name code signing among them.
    corelib::ChainPolicy policy;
    policy.kind = corelib::ChainPolicy::kCodeSigning;
    const std::int32_t status = signedData->VerifyWithChain(
        context.get(), now, corelib::X509Chain::kCheckValidity | corelib::X509Chain::kCheckRevocation,
        kSignedContentType, &digest, &policy);
    if (status == kUsageOrConstraints)
        return "its signer is not allowed to sign code (status " + std::to_string(status) + ")";
    if (status == kRevokedOrDisallowed)
        return "its signer is disallowed or revoked (status " + std::to_string(status) + ")";
    if (status != 0)
        return "its signature does not verify against the trusted roots (status " + std::to_string(status) + ")";
    return {};
}

}  // namespace korvan_modules_framework
