// The stapled OCSP response check on any DER response, against a fixed test chain made once at start: a root and
// the leaf it issued (fuzz/OcspStaplingChain.inc, written with the seeds by fuzz/make-ocsp-seeds.sh). The first
// byte's low bit chooses the peer chain (leaf and root, or the leaf alone); the rest is the response, put where a
// handshake leaves the stapled one. The responder's chain is judged against the root alone, from a PEM file
// written once into a folder of this process, so that a check never reads the system's roots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <unistd.h>

#include "corelib/runtime/OcspStapling.h"
#include "corelib/runtime/TlsChainVerifier.h"

namespace
{

#include "OcspStaplingChain.inc"

X509* certificateOf(const unsigned char* der, std::size_t size)
{
    const unsigned char* cursor = der;
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(size));
    if (certificate == nullptr)
        std::abort();
    return certificate;
}

struct Fixture
{
    X509* root = certificateOf(kStaplingRoot, sizeof kStaplingRoot);
    X509* leaf = certificateOf(kStaplingLeaf, sizeof kStaplingLeaf);
    STACK_OF(X509) * fullChain = sk_X509_new_null();
    STACK_OF(X509) * leafAlone = sk_X509_new_null();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* connection = context != nullptr ? SSL_new(context) : nullptr;
    std::filesystem::path folder;
    std::unique_ptr<corelib::TlsChainVerifier> verifier;

    Fixture()
    {
        if (fullChain == nullptr || leafAlone == nullptr || connection == nullptr)
            std::abort();
        sk_X509_push(fullChain, leaf);
        sk_X509_push(fullChain, root);
        sk_X509_push(leafAlone, leaf);
        std::string pattern = (std::filesystem::temp_directory_path() / "vqserver-fuzz-ocsp.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        const std::filesystem::path roots = folder / "roots.pem";
        FILE* file = std::fopen(roots.c_str(), "w");
        if (file == nullptr || PEM_write_X509(file, root) != 1 || std::fclose(file) != 0)
            std::abort();
        verifier = std::make_unique<corelib::TlsChainVerifier>(roots.string());
    }

    ~Fixture()
    {
        SSL_free(connection);
        SSL_CTX_free(context);
        sk_X509_free(leafAlone);
        sk_X509_free(fullChain);
        X509_free(leaf);
        X509_free(root);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Fixture* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture = new Fixture;
    std::atexit([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t length = size - 1;
    // The connection takes the block and frees it when the next response replaces it.
    auto* response = static_cast<unsigned char*>(OPENSSL_malloc(length == 0 ? 1 : length));
    if (response == nullptr)
        return 0;
    std::memcpy(response, data + 1, length);
    SSL_set_tlsext_status_ocsp_resp(fixture->connection, response, static_cast<long>(length));
    STACK_OF(X509)* chain = (data[0] & 1) != 0 ? fixture->leafAlone : fixture->fullChain;
    corelib::sslCheckStapling(fixture->connection, fixture->verifier.get(), chain);
    return 0;
}
