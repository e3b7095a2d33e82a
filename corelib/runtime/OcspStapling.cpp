#include "corelib/runtime/OcspStapling.h"

#include "corelib/runtime/TlsChainVerifier.h"

#include <openssl/ocsp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

namespace corelib
{

namespace
{

constexpr long kLongestResponseAge = 777600;  // nine days

using OcspResponsePtr = std::unique_ptr<OCSP_RESPONSE, decltype(&OCSP_RESPONSE_free)>;
using BasicResponsePtr = std::unique_ptr<OCSP_BASICRESP, decltype(&OCSP_BASICRESP_free)>;
using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

struct ChainPtr
{
    STACK_OF(X509) * chain = nullptr;
    ~ChainPtr()
    {
        if (chain != nullptr)
            sk_X509_pop_free(chain, X509_free);
    }
};

bool appendCopy(STACK_OF(X509) * chain, X509* certificate)
{
    if (certificate == nullptr || X509_up_ref(certificate) != 1)
        return false;
    if (sk_X509_push(chain, certificate) <= 0)
    {
        X509_free(certificate);
        return false;
    }
    return true;
}

// Both authority key identifiers present and naming different keys.
bool authorityKeysDiffer(X509* a, X509* b)
{
    const ASN1_OCTET_STRING* first = X509_get0_authority_key_id(a);
    const ASN1_OCTET_STRING* second = X509_get0_authority_key_id(b);
    return first != nullptr && second != nullptr && ASN1_OCTET_STRING_cmp(first, second) != 0;
}

}  // namespace

int sslCheckStapling(SSL* connection, const TlsChainVerifier* responderVerifier, STACK_OF(X509) * peerChain)
{
    if (responderVerifier == nullptr)
        return kStaplingNoVerifier;
    const unsigned char* stapled = nullptr;
    const long length = connection != nullptr ? SSL_get_tlsext_status_ocsp_resp(connection, &stapled) : -1;
    if (stapled == nullptr || length <= 0)
        return kStaplingNone;
    const unsigned char* cursor = stapled;
    OcspResponsePtr response(d2i_OCSP_RESPONSE(nullptr, &cursor, length), OCSP_RESPONSE_free);
    if (response == nullptr)
        return kStaplingUndecodable;
    if (OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL)
        return kStaplingNone;
    BasicResponsePtr basic(OCSP_response_get1_basic(response.get()), OCSP_BASICRESP_free);
    if (basic == nullptr)
        return kStaplingUndecodable;
    if (peerChain == nullptr || sk_X509_num(peerChain) == 0)
        return kStaplingResponderChain;
    X509* leaf = sk_X509_value(peerChain, 0);

    X509* signer = nullptr;
    if (OCSP_resp_get0_signer(basic.get(), &signer, peerChain) != 1)
        return kStaplingNoResponder;
    if (signer == nullptr)
        return kStaplingResponderChain;
    const StorePtr emptyStore(X509_STORE_new(), X509_STORE_free);
    if (emptyStore == nullptr || OCSP_basic_verify(basic.get(), peerChain, emptyStore.get(), OCSP_NOVERIFY) != 1)
        return kStaplingBadSignature;

    const bool signerIssuedLeaf = X509_check_issued(signer, leaf) == X509_V_OK;
    if (!signerIssuedLeaf)
    {
        if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) == 0 ||
            (X509_get_extended_key_usage(signer) & XKU_OCSP_SIGN) == 0)
            return kStaplingNoSigningUsage;
        if (X509_NAME_cmp(X509_get_issuer_name(signer), X509_get_issuer_name(leaf)) != 0 ||
            authorityKeysDiffer(signer, leaf))
            return kStaplingForeignResponder;
    }

    OCSP_SINGLERESP* single = nullptr;
    const ASN1_INTEGER* leafSerial = X509_get0_serialNumber(leaf);
    for (int i = 0; i < OCSP_resp_count(basic.get()); ++i)
    {
        OCSP_SINGLERESP* candidate = OCSP_resp_get0(basic.get(), i);
        const OCSP_CERTID* id = candidate != nullptr ? OCSP_SINGLERESP_get0_id(candidate) : nullptr;
        ASN1_INTEGER* serial = nullptr;
        if (id == nullptr || OCSP_id_get0_info(nullptr, nullptr, nullptr, &serial, const_cast<OCSP_CERTID*>(id)) != 1 ||
            serial == nullptr)
            continue;
        if (ASN1_INTEGER_cmp(serial, leafSerial) == 0)
        {
            single = candidate;
            break;
        }
    }
    if (single == nullptr)
        return kStaplingNotGood;
    int reason = 0;
    ASN1_GENERALIZEDTIME* revoked = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    if (OCSP_single_get0_status(single, &reason, &revoked, &thisUpdate, &nextUpdate) != V_OCSP_CERTSTATUS_GOOD)
        return kStaplingNotGood;
    if (OCSP_check_validity(thisUpdate, nextUpdate, 0, kLongestResponseAge) != 1)
        return kStaplingOutOfDate;

    // The responder's own chain: the peer chain with the responder in the leaf's place when it is the
    // issuer, else the response's certificates followed by the peer chain's issuers.
    ChainPtr responderChain{sk_X509_new_null()};
    if (responderChain.chain == nullptr)
        return kStaplingResponderChain;
    if (signerIssuedLeaf)
    {
        if (!appendCopy(responderChain.chain, signer))
            return kStaplingResponderChain;
        for (int i = 1; i < sk_X509_num(peerChain); ++i)
            if (!appendCopy(responderChain.chain, sk_X509_value(peerChain, i)))
                return kStaplingResponderChain;
    }
    else
    {
        const STACK_OF(X509)* certificates = OCSP_resp_get0_certs(basic.get());
        for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i)
            if (!appendCopy(responderChain.chain, sk_X509_value(certificates, i)))
                return kStaplingResponderChain;
        for (int i = 1; i < sk_X509_num(peerChain); ++i)
            if (!appendCopy(responderChain.chain, sk_X509_value(peerChain, i)))
                return kStaplingResponderChain;
        if (sk_X509_num(responderChain.chain) == 0)
            return kStaplingResponderChain;
    }
    return responderVerifier->verify(responderChain.chain, std::string()) ? kStaplingGood : kStaplingResponderRejected;
}

}  // namespace corelib
