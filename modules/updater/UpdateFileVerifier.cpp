/*
 * Decides whether an update file may be believed and hands out only the signed part of it. The
 * constructor fills a key ring, from a file or from the built-in root, and settles one flag that
 * gates each later verification. Verifying then streams the caller's bytes through the
 * signed-message check against that ring and copies the reported range out as the content.
 */
#include "modules/updater/UpdateFileVerifier.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/BuiltInUpdateRoot.h"
#include "modules/updater/MemoryInputStream.h"
#include "modules/updater/pgp/KeyRing.h"
#include "modules/updater/pgp/SignedMessage.h"

namespace updater
{
namespace
{
// A root file holds a few public keys; anything far larger is no root file.
constexpr std::uintmax_t kMaxRootFile = 1024 * 1024;

// Size is checked before anything is read, so an empty or oversized file never reaches memory. A
// file that cannot be opened leaves the stream failed without end-of-file, which makes the last
// line return false.
bool readRootFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kMaxRootFile)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}
}  // namespace

struct UpdateFileVerifier::Roots
{
    pgp::KeyRing ring;
    bool usable = false;
};

UpdateFileVerifier::UpdateFileVerifier(const std::filesystem::path& roots, std::string expectedSigner)
    : m_roots(std::make_unique<Roots>()), m_expectedSigner(std::move(expectedSigner))
{
    if (roots.empty())
    {
        m_roots->usable = m_roots->ring.add(builtInUpdateRoot()) && m_roots->ring.size() > 0;
        return;
    }
    std::vector<std::uint8_t> bytes;
    // A damaged root file trusts nothing rather than the keys that happened to come before the damage.
    m_roots->usable = readRootFile(roots, bytes) && m_roots->ring.add(bytes) && m_roots->ring.size() > 0 &&
                      m_roots->ring.list().isValid();
}

// Defined here because deleting through the unique_ptr needs the complete Roots type, which the
// header only declares.
UpdateFileVerifier::~UpdateFileVerifier() = default;

bool UpdateFileVerifier::hasRoots() const noexcept
{
    return m_roots->usable;
}

std::optional<VerifiedUpdateFile> UpdateFileVerifier::verify(std::string_view data, std::int64_t minimumSince,
                                                             int* status) const
{
    // Stays the reported status when there are no usable roots or data is empty, since the check
    // is then not run.
    int outcome = pgp::status::kInvalidArguments;
    std::optional<VerifiedUpdateFile> result;
    if (hasRoots() && !data.empty())
    {
        MemoryInputStream memory;
        memory.open(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        BinaryInputStream in(&memory);
        const pgp::UserId expected{static_cast<std::uint32_t>(m_expectedSigner.size()),
                                   reinterpret_cast<const std::uint8_t*>(m_expectedSigner.data())};
        // Zero and negative values mean no lower bound: -1 becomes 0 and a null pointer is passed,
        // where a bare cast would give a huge minimum.
        const std::uint64_t minimum = minimumSince > 0 ? static_cast<std::uint64_t>(minimumSince) : 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint64_t keyTime = 0;
        outcome = pgp::verifySignedMessage(&in, &m_roots->ring.list(), &expected, minimum == 0 ? nullptr : &minimum,
                                           offset, length, keyTime);
        if (outcome == pgp::status::kVerified && offset + length <= data.size())
            result = VerifiedUpdateFile{std::string(data.substr(offset, length)), static_cast<std::int64_t>(keyTime)};
    }
    if (status != nullptr)
        *status = outcome;
    return result;
}

}  // namespace updater
