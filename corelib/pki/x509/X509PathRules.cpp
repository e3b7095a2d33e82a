/*
 * Checks a certificate path for critical extensions that are not recognised and for names outside
 * the name constraints of the authorities above them. Check lays the path and the anchor out in
 * one chain, target first, and decodes each certificate's constraints into a parallel array. It
 * then holds each certificate's names, gathered by namesOf, to every constraint set higher in the
 * chain through holdTo. Findings are collected as status bits, and 0 means that nothing was found.
 */
#include "corelib/pki/x509/X509PathRules.h"

#include "corelib/pki/x509/GeneralName.h"
#include "corelib/pki/x509/NameConstraintMatcher.h"
#include "corelib/pki/x509/NameConstraintsExtension.h"
#include "corelib/pki/x509/RecognisedExtensions.h"
#include "corelib/pki/x509/SubjectAltNameExtension.h"

namespace corelib
{

namespace
{

// pkcs-9 emailAddress (1.2.840.113549.1.9.1), a mailbox in the subject of certificates older than the
// alternative names, still held to e-mail constraints.
constexpr std::uint8_t kEmailAddress[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};

// Keeps a missing extension, which is acceptable, apart from one that is present but cannot be
// read, which callers must treat as a failure.
enum class Lookup
{
    kAbsent,
    kDecoded,
    kMalformed,
};

// Finds the generic extension by the type's own identifier, copies it into a typed object and
// decodes that. On kMalformed the object may still be set though its decoding failed, so callers
// must go by the result and not by the pointer.
template <typename T>
Lookup decodeExtension(X509Certificate* certificate, CountedPtr<T>& object) noexcept
{
    CountedPtr<X509ExtensionCollection> extensions = certificate->GetExtensions();
    if (!extensions)
        return Lookup::kAbsent;
    CountedPtr<X509Extension> generic = extensions->Find(T::kOid);
    if (!generic)
        return Lookup::kAbsent;
    object = X509Extension::MakeTyped<T>(*generic);
    return object && object->DecodeValue() ? Lookup::kDecoded : Lookup::kMalformed;
}

// The names of a certificate that constraints apply to: its subject as a directory name (when it has one),
// the mailboxes of its subject, and its alternative names. False when one cannot be read.
bool namesOf(X509Certificate* certificate, CArrayNoThrow<GeneralName>& names) noexcept
{
    CountedPtr<ASN1> subject = ASN1::Parse(certificate->GetSubjectEncoding(), true);
    if (!subject || subject->GetTag() != 0x30)
        return false;
    const std::int64_t rdns = subject->GetChildCount();
    // A subject without any RDN is no directory name to compare, so certificates named only by
    // their alternative names add nothing here.
    if (rdns > 0 && !names.Add(GeneralName{GeneralName::kDirectoryName, certificate->GetSubjectEncoding()}))
        return false;
    for (std::int64_t r = 0; r < rdns; ++r)
    {
        ASN1* rdn = subject->GetChild(r);
        for (std::int64_t a = 0; a < rdn->GetChildCount(); ++a)
        {
            ASN1* attribute = rdn->GetChild(a);
            if (attribute->GetChildCount() != 2 ||
                !attribute->GetChild(0)->ValueEquals(sizeof kEmailAddress, kEmailAddress))
                continue;
            // Only an IA5String is a mailbox that can be compared.
            if (attribute->GetChild(1)->GetTag() != 0x16 ||
                !names.Add(GeneralName{GeneralName::kRfc822Name, attribute->GetChild(1)->GetValue()}))
                return false;
        }
    }
    CountedPtr<SubjectAltNameExtension> alternative;
    const Lookup found = decodeExtension(certificate, alternative);
    if (found == Lookup::kMalformed)
        return false;
    if (found == Lookup::kDecoded)
    {
        const CArrayNoThrow<GeneralName>& more = alternative->GetNames();
        for (std::int64_t i = 0; i < more.GetSize(); ++i)
        {
            if (!names.Add(more[i]))
                return false;
        }
    }
    return true;
}

// One authority's constraints on one certificate's names.
std::uint32_t holdTo(const NameConstraintsExtension& constraints, const CArrayNoThrow<GeneralName>& names) noexcept
{
    // Every name may be compared with every subtree, so the work is the product of the two counts.
    // Dividing the limit instead of multiplying avoids overflow and gives the same answer: were
    // the limit 100, three names would allow 100 / 3 = 33 subtrees, and 34 would make 102. The
    // test for zero names guards the division.
    const std::int64_t subtrees = constraints.GetPermitted().GetSize() + constraints.GetExcluded().GetSize();
    if (names.GetSize() > 0 && subtrees > X509PathRules::kMaxComparisons / names.GetSize())
        return X509PathRules::kUnprocessable;
    std::uint32_t status = 0;
    for (std::int64_t i = 0; i < names.GetSize(); ++i)
    {
        switch (NameConstraintMatcher::Check(constraints, names[i]))
        {
        case NameConstraintMatcher::kWithin:
            break;
        case NameConstraintMatcher::kNotPermitted:
        case NameConstraintMatcher::kExcluded:
            status |= X509PathRules::kNameOutsideConstraints;
            break;
        // Any result other than a clear yes or no counts as unprocessable, so a name that could
        // not be judged never passes as permitted.
        default:
            status |= X509PathRules::kUnprocessable;
            break;
        }
    }
    return status;
}

}  // namespace

std::uint32_t X509PathRules::Check(X509CertificateCollection* path, X509Certificate* anchor) noexcept
{
    // The certificates from the target up to the anchor, each once.
    CArrayNoThrow<X509Certificate*> chain;
    const std::int64_t length = path != nullptr ? path->GetSize() : 0;
    for (std::int64_t i = 0; i < length; ++i)
    {
        if (!chain.Add(path->GetAt(i).get()))
            return kUnprocessable;
    }
    // Paths may or may not already end with the anchor; comparing with the last entry keeps it
    // from being added twice. The length test comes first so that a null or empty path is not
    // indexed.
    if (anchor != nullptr && (length == 0 || X509Certificate::Compare(path->GetAt(length - 1).get(), anchor) != 0) &&
        !chain.Add(anchor))
        return kUnprocessable;

    std::uint32_t status = 0;
    CArrayNoThrow<CountedPtr<NameConstraintsExtension>> constraints;
    // constraints[i] belongs to chain[i]; both arrays must keep the same length and order.
    if (!constraints.SetSize(chain.GetSize()))
        return kUnprocessable;
    bool anyConstraints = false;
    for (std::int64_t i = 0; i < chain.GetSize(); ++i)
    {
        if (chain[i] == nullptr)
            return kUnprocessable;
        if (RecognisedExtensions::HasUnrecognisedCritical(chain[i]))
            status |= kUnprocessable;
        const Lookup found = decodeExtension(chain[i], constraints[i]);
        if (found == Lookup::kMalformed)
            status |= kUnprocessable;
        // Drops an object whose decoding failed, so that the loops below can take a set pointer to
        // mean usable constraints.
        if (found != Lookup::kDecoded)
            constraints[i] = {};
        // The target's own constraints bind nobody, since no certificate stands below it, so index
        // 0 does not count here.
        anyConstraints = anyConstraints || (i > 0 && constraints[i]);
    }
    if (!anyConstraints)
        return status;

    // The last certificate has none above it to constrain its names. In a chain of four,
    // constraints at index 2 are applied to the certificates at 0 and 1, and those at index 3 to
    // 0, 1 and 2.
    for (std::int64_t i = 0; i + 1 < chain.GetSize(); ++i)
    {
        // A self-issued certificate in the middle of the chain is exempt, as in RFC 5280 path
        // validation, but the target is checked even when self-issued. Only the names are skipped:
        // constraints this certificate carries still bind those below it.
        if (i != 0 && chain[i]->IsSelfIssued())
            continue;
        CArrayNoThrow<GeneralName> names;
        bool namesRead = false;
        for (std::int64_t j = i + 1; j < chain.GetSize(); ++j)
        {
            if (!constraints[j])
                continue;
            // Names are read once per certificate, and only when some authority above has
            // constraints, so unreadable names that no constraint covers do not fail the path.
            if (!namesRead)
            {
                if (!namesOf(chain[i], names))
                {
                    status |= kUnprocessable;
                    // A partly filled list must not be checked as if complete; the outer loop
                    // still goes on to the other certificates.
                    break;
                }
                namesRead = true;
            }
            status |= holdTo(*constraints[j], names);
        }
    }
    return status;
}

}  // namespace corelib
