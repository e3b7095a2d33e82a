/*
 * Encrypts and authenticates strings with AES-256-GCM under a 32-byte key kept in a file, and
 * opens them again. Both directions get the key through machineKey(), which reads the file afresh
 * on each call and creates it when absent, so the object holds only the path. Sealing and opening
 * use the same offsets and must feed the cipher in the same order. A failed step gives an empty
 * optional that does not say which step it was.
 */
#include "platform/CredentialsSeal.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

constexpr std::size_t KeySize = 32;
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = 16;
constexpr unsigned char BlobVersion = 1;
// Authenticated with each blob but not stored in it: seal() and unseal() must feed the same bytes,
// so changing this text makes existing blobs fail their tag check.
constexpr std::string_view Associated = "VqServer sealed credential";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;)
    {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the key only from a regular file of this user that nobody else may read or write.
std::optional<std::string> readPrivateKey(const std::filesystem::path& file)
{
    // The checks below use the open descriptor, so they concern the very file that is read, even
    // if the path is replaced meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::string key(KeySize, '\0');
    // The mask 077 picks the group and other bits: mode 0600 gives 0 and passes, 0640 gives 040
    // and is refused.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
              (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(KeySize);
    ok = ok && ::read(fd, key.data(), KeySize) == static_cast<ssize_t>(KeySize);
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return key;
}

}  // namespace

CredentialsSeal::CredentialsSeal(std::filesystem::path keyFile) : m_keyFile(std::move(keyFile)) {}

std::optional<std::string> CredentialsSeal::machineKey() const
{
    if (auto key = readPrivateKey(m_keyFile))
        return key;
    std::error_code ec;
    if (std::filesystem::exists(m_keyFile, ec) || ec)
        return std::nullopt;  // there, but not ours alone: refuse rather than seal with a key others can read

    std::filesystem::create_directories(m_keyFile.parent_path(), ec);
    unsigned char key[KeySize];
    if (RAND_bytes(key, KeySize) != 1)
        return std::nullopt;
    // Written completely under a private name first, then linked into place: link() fails when another
    // process was first, and then its key is the one to use.
    std::string temp = m_keyFile.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::nullopt;
    // The fsync comes before link(), so the key's bytes are flushed before its final name appears.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, key, KeySize) && ::fsync(fd) == 0;
    ::close(fd);
    int linkError = 0;
    if (written && ::link(temp.c_str(), m_keyFile.c_str()) != 0)
        linkError = errno;
    ::unlink(temp.c_str());
    if (!written || (linkError != 0 && linkError != EEXIST))
        return std::nullopt;
    // Read back rather than returned from the buffer: after EEXIST the file holds the other
    // process's key, not the bytes drawn here.
    return readPrivateKey(m_keyFile);
}

std::optional<std::string> CredentialsSeal::seal(std::string_view clear) const
{
    const auto key = machineKey();
    if (!key)
        return std::nullopt;
    // For 5 bytes of clear text the blob has 1 + 12 + 5 + 16 = 34 bytes: nonce at offset 1, cipher
    // text at 13, tag at 18.
    std::string blob(1 + NonceSize + clear.size() + TagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    out[0] = BlobVersion;
    unsigned char* nonce = out + 1;
    unsigned char* cipher = nonce + NonceSize;
    unsigned char* tag = cipher + clear.size();
    // A GCM nonce must not repeat under one key, so each blob draws a fresh one and carries it
    // unencrypted.
    if (RAND_bytes(nonce, NonceSize) != 1)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // The first init only selects the cipher, so that the nonce length is set before key and nonce
    // are given. The update with a null output takes the associated data, which must precede the
    // text; the tag exists only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()), nonce) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(Associated.data()),
                          static_cast<int>(Associated.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &length, reinterpret_cast<const unsigned char*>(clear.data()),
                          static_cast<int>(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag) != 1)
        return std::nullopt;
    return blob;
}

std::optional<std::string> CredentialsSeal::unseal(std::string_view blob) const
{
    // The least size is 29 bytes, the blob of an empty string; this also keeps the subtraction for
    // cipherSize from wrapping.
    if (blob.size() < 1 + NonceSize + TagSize || static_cast<unsigned char>(blob[0]) != BlobVersion)
        return std::nullopt;
    const auto key = machineKey();
    if (!key)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* nonce = in + 1;
    const unsigned char* cipher = nonce + NonceSize;
    const std::size_t cipherSize = blob.size() - 1 - NonceSize - TagSize;
    std::vector<unsigned char> tag(cipher + cipherSize, cipher + cipherSize + TagSize);
    std::string clear(cipherSize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // The final step compares the tag, so the tag must be set before it, and the decrypted text is
    // returned only when that step succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()), nonce) !=
            1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(Associated.data()),
                          static_cast<int>(Associated.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &length, cipher,
                          static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()) + length, &length) != 1)
        return std::nullopt;
    return clear;
}

}  // namespace platform
