#include "platform/modules/Ed25519Services.h"

#include <memory>

#include <openssl/evp.h>

namespace korvan_modules_framework
{
namespace
{
struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct ContextDeleter
{
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

std::uint32_t publicKey(const ReceivedArguments& a)
{
    const auto* privateKey = a.pointer<const std::uint8_t*>(0);
    auto* out = a.pointer<std::uint8_t*>(2);
    if (privateKey == nullptr || out == nullptr || a[1] != 32 || a[3] != 32)
        return status::kInvalidArgument;
    KeyPointer key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey, 32));
    std::size_t length = 32;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), out, &length) != 1)
        return status::kFailure;
    return status::kSuccess;
}

std::uint32_t sign(const ReceivedArguments& a)
{
    const auto* message = a.pointer<const std::uint8_t*>(0);
    const std::uint64_t length = a[1];
    const auto* privateKey = a.pointer<const std::uint8_t*>(2);
    const auto* publicKey = a.pointer<const std::uint8_t*>(4);
    auto* out = a.pointer<std::uint8_t*>(6);
    if (privateKey == nullptr || publicKey == nullptr || out == nullptr || (message == nullptr && length != 0) ||
        a[3] != 32 || a[5] != 32 || a[7] != 64)
        return status::kInvalidArgument;
    KeyPointer key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey, 32));
    ContextPointer context(EVP_MD_CTX_new());
    static const std::uint8_t kEmpty = 0;
    std::size_t signatureLength = 64;
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), out, &signatureLength, length != 0 ? message : &kEmpty, length) != 1)
        return status::kFailure;
    return status::kSuccess;
}

std::uint32_t verify(const ReceivedArguments& a)
{
    const auto* message = a.pointer<const std::uint8_t*>(0);
    const std::uint64_t length = a[1];
    const auto* publicKey = a.pointer<const std::uint8_t*>(2);
    const auto* signature = a.pointer<const std::uint8_t*>(4);
    auto* out = a.pointer<std::uint8_t*>(6);
    if (publicKey == nullptr || signature == nullptr || out == nullptr || (message == nullptr && length != 0) ||
        a[3] != 32 || a[5] != 64)
        return status::kInvalidArgument;
    *out = 0;
    KeyPointer key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, 32));
    ContextPointer context(EVP_MD_CTX_new());
    static const std::uint8_t kEmpty = 0;
    if (key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature, 64, length != 0 ? message : &kEmpty, length) == 1)
        *out = 1;
    return status::kSuccess;
}
}  // namespace

std::optional<std::uint32_t> runEd25519Service(const ReceivedArguments& arguments)
{
    switch (arguments.message())
    {
    case 2074:
        return publicKey(arguments);
    case 2075:
        return sign(arguments);
    case 2076:
        return verify(arguments);
    default:
        return std::nullopt;
    }
}

}  // namespace korvan_modules_framework
