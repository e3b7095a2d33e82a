/*
 * Decides whether a module file may be loaded and logs the reason when it may not. verifyFile
 * opens the file and passes the descriptor to verifyOpenedFile, which has refusal do the check on
 * the opened content. Two paths travel together: one made from the descriptor, through which the
 * content is read, and the one the file was found by, whose folder is searched for catalogs. The
 * outcome travels as text: an empty string means trusted, and anything else is the reason for the
 * refusal.
 */
#include "modules/framework/SignedModuleVerifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <system_error>

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "corelib/pki/authenticode/CatalogContentReader.h"
#include "corelib/pki/authenticode/DirectoryCatalogStore.h"
#include "corelib/pki/authenticode/FileVerification.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/signedobj/SignedFileCheck.h"
#include "corelib/pki/store/DirectoryCertStore.h"
#include "corelib/pki/verify/FileTrustInfo.h"
#include "corelib/pki/verify/ZelkOsApiAuthStream.h"
#include "platform/modules/ModuleFileReading.h"

namespace korvan_modules_framework
{
namespace
{
constexpr const char* kDisallowedFolder = "disallowed";
// Verification results told apart in the log.
constexpr std::int32_t kDigestMismatch = 2;
constexpr std::int32_t kNoSignature = 1;
constexpr std::int32_t kUntrustedChain = 6;
constexpr std::int32_t kOutsideValidity = 8;
// refusal handles this status and kNoSignature together, as a file without a signature of its own;
// whatFailed has no case for either.
constexpr std::int32_t kNoSignedObject = 47;
constexpr std::int32_t kRevokedOrDisallowed = 44;
constexpr std::int32_t kUsageOrConstraints = 55;

// Closes the trust context however the check ends.
struct TrustContextCloser
{
    void operator()(corelib::FileTrustVerifier* context) const noexcept
    {
        corelib::FileTrustVerifier::destroy(context);
    }
};
using TrustContext = std::unique_ptr<corelib::FileTrustVerifier, TrustContextCloser>;

struct TrustInfoFree
{
    // unique_ptr calls its deleter only for a non-null pointer, so a failed create never reaches
    // free.
    void operator()(corelib::FileTrustInfo* info) const noexcept { corelib::FileTrustInfo::free(info); }
};
using TrustInfo = std::unique_ptr<corelib::FileTrustInfo, TrustInfoFree>;

// What failed of a signature or a catalog, as the verification's status tells it.
std::string whatFailed(std::int32_t status)
{
    // The text is the second half of a sentence that refusal starts with its subject. Status 8 for
    // a file's own signature reads "its own signature is signed by a certificate outside its
    // validity period (status 8)", so a new case has to begin with a verb.
    std::string text;
    switch (status)
    {
    case kDigestMismatch:
        text = "does not match what its signer signed";
        break;
    case kUntrustedChain:
        text = "is signed by a signer whose chain does not end at a trusted root, or passes a revoked or "
               "disallowed certificate";
        break;
    case kOutsideValidity:
        text = "is signed by a certificate outside its validity period";
        break;
    case kRevokedOrDisallowed:
        text = "is signed by a revoked or disallowed signer";
        break;
    case kUsageOrConstraints:
        text = "is signed by a signer not allowed to sign code";
        break;
    default:
        text = "does not verify against the trusted roots";
        break;
    }
    return text + " (status " + std::to_string(status) + ")";
}

// Serves only to word the refusal, after trust has already been denied. A folder that cannot be
// read counts as one without catalogs, and the suffix is compared with case, so "X.CAT" does not
// match.
bool holdsCatalogs(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == SignedModuleVerifier::kCatalogSuffix)
            return true;
    return false;
}

// The SHA-256 a catalog would have to list for the file, as hex; empty when it cannot be computed.
std::string catalogDigestOf(const std::wstring& content)
{
    corelib::ZelkOsApiAuthStream stream;
    const corelib::CountedPtr<corelib::HashAlgorithm> hash =
        corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    corelib::CatalogContentReader reader;
    // The order matters: the hash must exist and the stream be open before the digest is computed
    // into the hash. Whichever step fails, the result is empty and the refusal is logged without a
    // digest.
    if (!hash || !stream.Open(content.c_str()) || corelib::computeCatalogDigest(&stream, hash.get(), &reader) != 0)
        return {};
    return utils::toHexString(hash->hashValue(), hash->hashSize(), true);
}
}  // namespace

// Keeps references to reporting and time, so both have to outlive the verifier.
SignedModuleVerifier::SignedModuleVerifier(std::filesystem::path rootsFolder, IReporting& reporting,
                                           utils::ITimeSource& time)
    : m_rootsFolder(std::move(rootsFolder)), m_reporting(reporting), m_time(time)
{
}

std::filesystem::path SignedModuleVerifier::catalogOf(const std::filesystem::path& moduleFile)
{
    std::filesystem::path catalog = moduleFile;
    // Appends to the whole name and replaces no extension: "a.bin" becomes "a.bin.cat", not
    // "a.cat".
    catalog += kCatalogSuffix;
    return catalog;
}

bool SignedModuleVerifier::verifyFile(const std::filesystem::path& file, std::uint32_t /*flags*/) const
{
    // A module that hands over a file it holds open names it by its descriptor; its catalogs lie beside the file
    // that descriptor opened.
    std::filesystem::path named = file;
    if (file.parent_path() == "/proc/self/fd")
    {
        std::error_code error;
        // For "/proc/self/fd/7" the link's target gives the real folder. A target that is no
        // absolute path, such as that of a pipe, leaves the name as it was given.
        if (auto target = std::filesystem::read_symlink(file, error); !error && target.is_absolute())
            named = std::move(target);
    }
    // Opens the path as given, not the resolved one, so that a descriptor path leads to the very
    // file the caller holds open. The resolved name only locates catalogs and appears in the log.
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
    m_reporting.error("Korvan Modules: module content refused: it has no file, so no catalog");
    return false;
}

bool SignedModuleVerifier::verifyOpenedFile(int descriptor, const std::filesystem::path& file) const
{
    std::string why;
    try
    {
        why = refusal(openedFilePath(descriptor), file);
    }
    catch (const std::exception& error)
    {
        // The text is never empty here, so an exception thrown during the check cannot be taken
        // for trust by the test below.
        why = std::string("it cannot be checked: ") + error.what();
    }
    if (why.empty())
        return true;
    m_reporting.error("Korvan Modules: module file {} refused: {}", file.string(), why);
    return false;
}

std::string SignedModuleVerifier::refusal(const std::filesystem::path& content, const std::filesystem::path& file) const
{
    // The roots folder is a directory certificate store: its roots (with their usage side files and revocation
    // lists) and, in its "disallowed" folder, the certificates and trust lists no module signer may chain through.
    corelib::DirectoryCertStore store(m_rootsFolder, m_rootsFolder / kDisallowedFolder, false, false);
    // Asking for the first certificate tells an empty store from a filled one, so a missing root
    // is reported as such and not as a bad signature.
    if (!store.Open() || store.EnumCertificates(nullptr) == nullptr)
        return "no trusted roots in " + m_rootsFolder.string();
    const std::filesystem::path folder = file.parent_path();
    corelib::DirectoryCatalogStore catalogs(folder.string());
    // The context is given pointers to store and catalogs, so it is declared after them: locals
    // are destroyed in reverse order, and the context goes first.
    TrustContext context(corelib::FileTrustVerifier::create(&store, &catalogs, 1, nullptr));
    TrustInfo info(corelib::FileTrustInfo::create(corelib::FileTrustInfo::kWantSignerName));
    if (!context || !info)
        return "the trusted roots in " + m_rootsFolder.string() + " cannot be read";

    const std::wstring wide = content.wstring();
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(m_time.now().time_since_epoch()).count();
    const std::int32_t status =
        corelib::verifyFileEx(context.get(), wide.c_str(), nullptr, kVerifyFlags, nullptr, info.get(), now);
    if (status == 0)
    {
        m_reporting.debug("Korvan Modules: module file {} trusted {}", file.string(),
                          (info->resultFlags & corelib::FileTrustInfo::kThroughCatalog) != 0
                              ? "through the catalog beside it"
                              : "by its own signature");
        return {};
    }
    // Has to precede the test for a missing signature: here a catalog did list the file but failed
    // itself, and the message must blame the catalog.
    if ((info->resultFlags & corelib::FileTrustInfo::kThroughCatalog) != 0)
        return "the catalog beside it that lists it " + whatFailed(status);
    if (status == kNoSignedObject || status == kNoSignature)
    {
        if (!holdsCatalogs(folder))
            return "it has no signature of its own and there is no catalog beside it";
        // Computed only for the message, so that the logged digest can be compared with what the
        // catalogs list.
        const std::string digest = catalogDigestOf(wide);
        return "no catalog beside it lists its content" +
               (digest.empty() ? std::string() : " (SHA-256 " + digest + ")") + ": it is not the file that was signed";
    }
    return "its own signature " + whatFailed(status);
}

}  // namespace korvan_modules_framework
