/*
 * Decodes an AlgorithmIdentifier into its OID text, its hash and, for RSASSA-PSS, its parameters.
 * The OID chooses between three paths: PSS reads the optional parameters over preset defaults,
 * ML-DSA is accepted without a hash, and anything else must map to a known hash. A refusal can
 * leave fields partly filled, so the result counts only after decode returns true.
 */
#include "corelib/pki/hash/AlgorithmIdentifier.h"

#include "corelib/pki/hash/HashOids.h"

namespace corelib
{

namespace
{

// These tables hold the OID contents without tag and length, the form ValueEquals compares.
constexpr std::uint8_t kRsaPssOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
constexpr std::uint8_t kMgf1Oid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08};
constexpr std::uint8_t kMlDsaOids[3][9] = {
    {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x11},
    {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x12},
    {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x13},
};

// The hash an identifier element names, through its dotted text.
bool mappedHash(ASN1* element, HashAlgorithm::HashAlgorithmType* type) noexcept
{
    std::string text;
    return element->GetOidText(text) && hashTypeFromOid(text.c_str(), type);
}

}  // namespace

bool AlgorithmIdentifier::decode(ASN1* node) noexcept
{
    if (node == nullptr || node->GetTag() != 0x30)
        return false;
    const std::int64_t count = node->GetChildCount();
    if (count < 1 || count > 2)
        return false;
    ASN1* oid = node->GetChildOfType(0, 0x06);
    if (oid == nullptr || !oid->GetOidText(m_oid))
        return false;
    if (oid->ValueEquals(sizeof kRsaPssOid, kRsaPssOid))
    {
        m_pss = MakeCounted<RsaPssParams>();
        if (!m_pss)
            return false;
        // SHA-1 is the PSS default when the hash field, or the whole parameter element, is absent;
        // decodePssParameters overwrites it if the field is there.
        m_hashType = HashAlgorithm::SHA1;
        return count < 2 || decodePssParameters(node->GetChild(1));
    }
    // ML-DSA identifiers name no separate hash, so m_hashType is left as it was, none in a new
    // object.
    for (const auto& mlDsa : kMlDsaOids)
    {
        if (oid->ValueEquals(sizeof mlDsa, mlDsa))
            return true;
    }
    // Here a second child is allowed by the count but not read.
    return hashTypeFromOid(m_oid.c_str(), &m_hashType);
}

// Fields are matched by their context tag and not by position, since each may be left out; an
// absent one keeps its default. m_pss must already be set.
bool AlgorithmIdentifier::decodePssParameters(ASN1* parameters) noexcept
{
    const std::int64_t count = parameters->GetChildCount();
    for (std::int64_t i = 0; i < count; ++i)
    {
        ASN1* field = parameters->GetChild(i);
        switch (field->GetTag())
        {
        case 0xA0: {
            if (field->GetChildCount() != 1)
                return false;
            ASN1* algorithm = field->GetChildOfType(0, 0x30);
            // The field wraps an AlgorithmIdentifier of its own, whose first child is the hash
            // OID.
            if (algorithm == nullptr || algorithm->GetChildCount() < 1 ||
                !mappedHash(algorithm->GetChild(0), &m_hashType))
                return false;
            break;
        }
        case 0xA1: {
            if (field->GetChildCount() != 1)
                return false;
            ASN1* mask = field->GetChildOfType(0, 0x30);
            if (mask == nullptr || mask->GetChildCount() < 2)
                return false;
            // The mask generation identifier carries its hash as a nested AlgorithmIdentifier in
            // its second child. Both are needed, and MGF1 is the one function accepted.
            ASN1* maskHash = mask->GetChild(1);
            if (maskHash->GetChildCount() < 1)
                return false;
            ASN1* maskOid = mask->GetChildOfType(0, 0x06);
            if (maskOid == nullptr || !maskOid->ValueEquals(sizeof kMgf1Oid, kMgf1Oid))
                return false;
            m_pss->maskGeneration = RsaPssParams::kMgf1;
            if (!mappedHash(maskHash->GetChild(0), &m_pss->mgf1Hash))
                return false;
            break;
        }
        case 0xA2: {
            if (field->GetChildCount() != 1)
                return false;
            std::int32_t salt = 0;
            ASN1* integer = field->GetChildOfType(0, 0x02);
            if (integer == nullptr || !integer->GetInteger(&salt))
                return false;
            m_pss->saltLength = salt;
            break;
        }
        default:
            // The trailer field and anything else is not examined.
            break;
        }
    }
    return true;
}

}  // namespace corelib
