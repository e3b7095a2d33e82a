/*
 * Checks certificate parsing and signature verification against openssl, which makes the test
 * certificates and prints or signs the reference values. The fixture turns openssl's output,
 * octets and wide texts into plain values that can be compared with what the certificate getters
 * return. Later tests build on that: they verify children with issuer keys, damage single bits,
 * match issuers, fill collections and read one certificate from several threads. The PKI is one
 * shared object, and a test body runs only when that object reports itself ready.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "OpensslPki.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

using corelib::ByteArray;
using corelib::CountedPtr;
using corelib::X509Certificate;
using pki_test::OpensslPki;

namespace
{}  // namespace

class X509CertificateTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may load certificates
    // without asking again whether the PKI exists.
    void SetUp() override { ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI"; }

    static CountedPtr<X509Certificate> load(const std::string& name) { return OpensslPki::get().certificate(name); }

    // A field as openssl prints it, e.g. "serial" gives the hex of "serial=...".
    static std::string opensslField(const std::string& name, const std::string& option)
    {
        // The option is pasted into the command line, so it may hold several words, as
        // "fingerprint -sha1" does further down.
        std::string text = OpensslPki::get().run("openssl x509 -in " + name + ".pem -noout -" + option);
        // "serial=0A1B" becomes "0A1B". Without an equals sign find gives npos, and npos + 1 wraps
        // to 0, so the whole text stays and shows up in the failed comparison.
        text = text.substr(text.find('=') + 1);
        // Drops the line end and what follows it; with no newline npos keeps the text to its end.
        return text.substr(0, text.find('\n'));
    }

    // Gives seconds since 1970 in UTC, the unit the certificate's own times are compared in.
    static std::int64_t opensslTime(const std::string& name, const std::string& option)
    {
        const std::string text = opensslField(name, option);
        // Zeroed first because strptime sets only the fields its format names.
        std::tm parts{};
        // The format ends at the year, so the trailing zone name openssl prints is left unread. A
        // text that does not parse fails the test but does not stop it, and the text is printed
        // with the failure.
        EXPECT_NE(strptime(text.c_str(), "%b %d %H:%M:%S %Y", &parts), nullptr) << text;
        // timegm reads the fields as UTC; mktime would shift the result by the time zone of the
        // machine running the test.
        return static_cast<std::int64_t>(timegm(&parts));
    }

    // Upper-case digits without separators, since the results are compared as text with what
    // openssl prints.
    static std::string hexOf(const ByteArray& bytes)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string hex;
        for (std::int64_t i = 0; i < bytes.GetLength(); ++i)
        {
            // High half first: 0xAF gives digits[10] and then digits[15], which is "AF".
            hex += digits[bytes.GetAt(i) >> 4];
            hex += digits[bytes.GetAt(i) & 15];
        }
        return hex;
    }

    // Keeps just the low part of each character, so it suits ASCII names alone. A null text gives
    // an empty string, and the comparison then fails instead of crashing.
    static std::string narrow(const wchar_t* text)
    {
        std::string out;
        for (; text != nullptr && *text != 0; ++text)
            out += static_cast<char>(*text);
        return out;
    }
};

TEST_F(X509CertificateTest, FieldsOfOpensslCertificatesReadAsOpensslPrintsThem)
{
    // The loop variable is a std::string made from each literal, which lets the comparison with
    // "v1" below compare contents and not pointers.
    for (const std::string name : {"root", "inter", "code", "expired", "ecleaf", "v1"})
    {
        SCOPED_TRACE(name);
        CountedPtr<X509Certificate> certificate = load(name);
        ASSERT_TRUE(certificate);
        ByteArray serial = certificate->GetSerialNumber();
        std::string serialHex = hexOf(serial);
        // A DER integer whose top bit is set carries a leading zero octet that openssl does not
        // print: 009F12 has to become 9F12. The size check leaves a lone "00" as it is.
        if (serialHex.size() > 2 && serialHex.compare(0, 2, "00") == 0)
            serialHex.erase(0, 2);
        EXPECT_EQ(serialHex, opensslField(name, "serial"));
        EXPECT_EQ(certificate->GetNotBefore(), opensslTime(name, "startdate"));
        EXPECT_EQ(certificate->GetNotAfter(), opensslTime(name, "enddate"));
        // Of the six, v1 alone is a version 1 certificate, so the getter must return the version
        // counted from 1 and not the encoded number, which is one lower.
        EXPECT_EQ(certificate->GetVersion(), name == "v1" ? 1 : 3);
        ByteArray thumbprint;
        ASSERT_TRUE(certificate->GetCertHash(corelib::HashAlgorithm::SHA1, thumbprint));
        std::string fingerprint = opensslField(name, "fingerprint -sha1");
        // openssl separates the octets with colons, as in AA:BB, while hexOf writes AABB.
        std::erase(fingerprint, ':');
        EXPECT_EQ(hexOf(thumbprint), fingerprint);
    }
    CountedPtr<X509Certificate> code = load("code");
    EXPECT_EQ(narrow(code->GetSubjectText()), "CN=code, O=Sentivar Tests");
    EXPECT_EQ(narrow(code->GetIssuerText()), "CN=inter, O=Sentivar Tests");
    // The text is built once and kept.
    EXPECT_EQ(code->GetSubjectText(), code->GetSubjectText());
    // Both ends of the validity period belong to it; one second outside either end is already
    // refused.
    EXPECT_TRUE(code->IsTimeValid(code->GetNotBefore()));
    EXPECT_TRUE(code->IsTimeValid(code->GetNotAfter()));
    EXPECT_FALSE(code->IsTimeValid(code->GetNotBefore() - 1));
    EXPECT_FALSE(code->IsTimeValid(code->GetNotAfter() + 1));
}

TEST_F(X509CertificateTest, KeysOfEveryKindAreRead)
{
    // Holds what one certificate's key must read as; curve is 0 for the kinds that have no
    // numbered curve here.
    struct Case
    {
        const char* name;
        X509Certificate::AlgorithmKind kind;
        std::int32_t curve;
        std::int64_t keyLength;
    };
    // The lengths follow from the encodings. A 2048-bit RSA key takes 4 octets of sequence header,
    // 4 + 257 for the modulus with its leading zero and 5 for the exponent 65537, 270 together.
    // Uncompressed points take 1 + 2 * 32 = 65 and 1 + 2 * 48 = 97 octets. Edwards keys are the
    // raw 32 or 57 octets.
    const Case cases[] = {
        {"root", X509Certificate::RSA, 0, 270},       {"ecroot", X509Certificate::ECC, 1, 65},
        {"ecleaf", X509Certificate::ECC, 2, 97},      {"ed", X509Certificate::Ed25519, 0, 32},
        {"ed448", X509Certificate::Ed448, 0, 57},     {"edcode", X509Certificate::Ed25519, 0, 32},
        {"ed448code", X509Certificate::Ed448, 0, 57},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountedPtr<X509Certificate> certificate = load(c.name);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(certificate->GetKeyKind(), c.kind);
        EXPECT_EQ(certificate->GetCurve(), c.curve);
        EXPECT_EQ(certificate->GetPublicKey().GetLength(), c.keyLength);
        // Must hold for the kinds without a curve too, so a getter that answered true for an
        // Edwards key would fail here.
        EXPECT_EQ(certificate->HasECKey(), c.kind == X509Certificate::ECC);
    }
    CountedPtr<corelib::RSAImpl> key = load("root")->GetRSAPublicKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetModulusBits(), 2048u);
}

TEST_F(X509CertificateTest, SignaturesVerifyWithTheIssuerKeyOnlyAndAFlippedBitFails)
{
    // One question to IsSignedBy: did this issuer's key sign this child. The false rows pair real
    // certificates with a wrong key, so a verifier that accepted everything could not pass.
    struct Case
    {
        const char* child;
        const char* issuer;
        bool signedBy;
    };
    const Case cases[] = {
        {"root", "root", true},
        {"inter", "root", true},
        {"code", "inter", true},
        {"code", "root", false},
        {"inter", "inter", false},
        {"ecroot", "ecroot", true},
        {"ecleaf", "ecroot", true},
        {"ecleaf", "root", false},
        {"expired", "inter", true},
        {"pss", "root", true},
        {"pss384", "root", true},
        {"pss", "inter", false},
        // MD5 signatures prove nothing, and a legacy root's own MD5 self-signature only counts for anchors.
        {"md5child", "root", false},
        {"md5root", "md5root", false},
        // Edwards-curve issuers sign the signed part itself; keys and signatures of the kinds mix freely.
        {"edroot", "edroot", true},
        {"edcode", "edroot", true},
        {"ed448root", "ed448root", true},
        {"ed448code", "ed448root", true},
        {"edrsa", "edroot", true},
        {"edbyrsa", "root", true},
        {"edmade", "edroot", true},
        {"edcode", "ed448root", false},
        {"ed448code", "edroot", false},
        {"edcode", "root", false},
        {"edbyrsa", "edroot", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.child) + " by " + c.issuer);
        CountedPtr<X509Certificate> issuer = load(c.issuer);
        EXPECT_EQ(load(c.child)->IsSignedBy(issuer.get()), c.signedBy);
    }
    // A bit flipped in the signed part, then in the signature value (the last octet of the encoding).
    const ByteArray encoded = OpensslPki::get().bytes("code.der");
    // code verifies with inter in the table above, so a failure below can only come from the
    // flipped bit.
    CountedPtr<X509Certificate> inter = load("inter");
    // Bit 8 * 200 + 3 = 1603 lies in octet 200, and 8 * length - 1 is the last bit there is. Both
    // list elements must be std::int64_t or the type of the list cannot be deduced, hence the
    // explicit type on the first.
    for (const std::int64_t bit : {std::int64_t{8 * 200 + 3}, 8 * encoded.GetLength() - 1})
    {
        CountedPtr<X509Certificate> flipped = corelib::CreateX509Certificate(OpensslPki::withBitFlipped(encoded, bit));
        // The damaged certificate still has to parse; otherwise the refusal would say nothing
        // about the signature check.
        ASSERT_TRUE(flipped);
        EXPECT_FALSE(flipped->IsSignedBy(inter.get())) << bit;
    }
    for (const std::string name : {"edcode", "ed448code"})
    {
        const ByteArray edEncoded = OpensslPki::get().bytes(name + ".der");
        CountedPtr<X509Certificate> issuer = load(name == "edcode" ? "edroot" : "ed448root");
        // Octet 60 stands for the signed part and the last bit for the signature value, the same
        // two places as for RSA above.
        for (const std::int64_t bit : {std::int64_t{8 * 60}, 8 * edEncoded.GetLength() - 1})
        {
            CountedPtr<X509Certificate> flipped =
                corelib::CreateX509Certificate(OpensslPki::withBitFlipped(edEncoded, bit));
            ASSERT_TRUE(flipped) << name;
            EXPECT_FALSE(flipped->IsSignedBy(issuer.get())) << name << " " << bit;
        }
    }
    // The weak digests count only while the deformatter allows them.
    CountedPtr<X509Certificate> md5root = load("md5root");
    // IsSignedBy refused md5root in the table. Going through a deformatter shows that the
    // signature itself is good and that the switch alone decides: the same key object accepts it,
    // then refuses it.
    CountedPtr<corelib::AsymmetricSignatureDeformatter> md5key = md5root->GetSignatureDeformatter();
    ASSERT_TRUE(md5key);
    md5key->SetWeakDigestsAllowed(true);
    EXPECT_TRUE(md5root->IsSignedWith(md5key.get()));
    md5key->SetWeakDigestsAllowed(false);
    EXPECT_FALSE(md5root->IsSignedWith(md5key.get()));
    const ByteArray pssEncoded = OpensslPki::get().bytes("pss.der");
    // The last bit belongs to the signature value, so the padding check must notice damage there
    // as it does for the older RSA padding.
    CountedPtr<X509Certificate> pssFlipped =
        corelib::CreateX509Certificate(OpensslPki::withBitFlipped(pssEncoded, 8 * pssEncoded.GetLength() - 1));
    ASSERT_TRUE(pssFlipped);
    EXPECT_FALSE(pssFlipped->IsSignedBy(load("root").get()));
    CountedPtr<X509Certificate> ecleaf = load("ecleaf");
    const ByteArray ecEncoded = OpensslPki::get().bytes("ecleaf.der");
    // Bit 8 * 150 lies in octet 150, so an elliptic-curve signature is tried against changed
    // signed content.
    CountedPtr<X509Certificate> ecFlipped =
        corelib::CreateX509Certificate(OpensslPki::withBitFlipped(ecEncoded, 8 * 150));
    ASSERT_TRUE(ecFlipped);
    EXPECT_FALSE(ecFlipped->IsSignedBy(load("ecroot").get()));
}

TEST_F(X509CertificateTest, EdwardsKeysOfTheirExactLengthGiveDeformattersThatCheckOpensslSignatures)
{
    // Says which of the two Edwards getters must give a key. Where both are false the certificate
    // still parses and still reports its kind.
    struct Case
    {
        const char* name;
        corelib::AlgorithmKind kind;
        bool ed25519Key;
        bool ed448Key;
    };
    // Each right key stands beside one that is an octet shorter and one that is an octet longer:
    // 31 and 33 around 32, 56 and 58 around 57. A wrong length costs the key object and the
    // deformatter, not the certificate.
    const Case cases[] = {
        {"edcode", corelib::AlgorithmKind::Ed25519, true, false},
        {"ed31", corelib::AlgorithmKind::Ed25519, false, false},
        {"ed33", corelib::AlgorithmKind::Ed25519, false, false},
        {"ed448code", corelib::AlgorithmKind::Ed448, false, true},
        {"ed448-56", corelib::AlgorithmKind::Ed448, false, false},
        {"ed448-58", corelib::AlgorithmKind::Ed448, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountedPtr<X509Certificate> certificate = load(c.name);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(certificate->GetKeyKind(), c.kind);
        EXPECT_EQ(static_cast<bool>(certificate->GetEd25519PublicKey()), c.ed25519Key);
        EXPECT_EQ(static_cast<bool>(certificate->GetEd448PublicKey()), c.ed448Key);
        CountedPtr<corelib::AsymmetricSignatureDeformatter> deformatter = certificate->GetSignatureDeformatter();
        // A deformatter exists exactly when one of the two keys does, so callers have to test it
        // before use.
        EXPECT_EQ(static_cast<bool>(deformatter), c.ed25519Key || c.ed448Key);
        if (deformatter)
            EXPECT_EQ(deformatter->GetKind(), c.kind);
    }
    const ByteArray content = OpensslPki::get().bytes("content.bin");
    const ByteArray edSignature = OpensslPki::get().bytes("content.edcode.sig");
    const ByteArray ed448Signature = OpensslPki::get().bytes("content.ed448code.sig");
    // Edwards keys are given the whole content in VerifyHash and not a digest of it, which is why
    // content.bin is passed unhashed.
    CountedPtr<corelib::AsymmetricSignatureDeformatter> ed = load("edcode")->GetSignatureDeformatter();
    CountedPtr<corelib::AsymmetricSignatureDeformatter> ed448 = load("ed448code")->GetSignatureDeformatter();
    ASSERT_TRUE(ed && ed448);
    EXPECT_TRUE(ed->VerifyHash(content, edSignature));
    EXPECT_TRUE(ed448->VerifyHash(content, ed448Signature));
    EXPECT_FALSE(ed->VerifyHash(OpensslPki::withBitFlipped(content, 3), edSignature));
    // Bit 70 lies in octet 8, inside the first half of the signature, the encoded curve point. The
    // flips of bit 3 damage the content instead, so both inputs are shown to matter.
    EXPECT_FALSE(ed->VerifyHash(content, OpensslPki::withBitFlipped(edSignature, 70)));
    EXPECT_FALSE(ed448->VerifyHash(OpensslPki::withBitFlipped(content, 3), ed448Signature));
    EXPECT_FALSE(ed448->VerifyHash(content, OpensslPki::withBitFlipped(ed448Signature, 70)));
    // Another leaf's key of the same kind, and the Ed448 signature given to the Ed25519 key.
    EXPECT_FALSE(load("edbyrsa")->GetSignatureDeformatter()->VerifyHash(content, edSignature));
    EXPECT_FALSE(ed->VerifyHash(content, ed448Signature));
    // Asking for a key of another kind gives an empty pointer, not an error, so the getters can be
    // used as tests of the kind.
    EXPECT_FALSE(load("edcode")->GetRSAPublicKey());
    EXPECT_FALSE(load("edcode")->GetMLDSAPublicKey());
}

TEST_F(X509CertificateTest, IssuersMatchByKeyIdentifiersBeforeNames)
{
    CountedPtr<X509Certificate> root = load("root");
    CountedPtr<X509Certificate> inter = load("inter");
    CountedPtr<X509Certificate> code = load("code");
    // The last argument leaves the verdict alone here and changes only the status: the same pair
    // gives 0 with true and 8 with false. Callers should read matched for the answer and not take
    // a status other than 0 as a mismatch.
    corelib::IssuerMatch match = X509Certificate::MatchIssuer(inter.get(), root.get(), true);
    EXPECT_TRUE(match.matched);
    EXPECT_EQ(match.status, 0);
    match = X509Certificate::MatchIssuer(inter.get(), root.get(), false);
    EXPECT_TRUE(match.matched);
    EXPECT_EQ(match.status, 8);
    // Same issuer name, other key: the identifiers differ, so no match although the names agree.
    EXPECT_FALSE(X509Certificate::MatchIssuer(code.get(), load("nobc").get(), true).matched);
    // The stranger's name differs from the issuer's, and it carries no identifiers openssl did not add.
    EXPECT_FALSE(X509Certificate::MatchIssuer(code.get(), load("stranger").get(), true).matched);
    // For the root both questions are true and for certificates issued by another both are false;
    // they are separate methods, and a later chain test shows why names must count in the first.
    EXPECT_TRUE(root->IsSelfIssued());
    EXPECT_TRUE(root->IsIssuerEqualSubject());
    EXPECT_FALSE(inter->IsSelfIssued());
    EXPECT_FALSE(code->IsIssuerEqualSubject());
}

TEST_F(X509CertificateTest, PemTextsGiveTheirFirstCertificateOnly)
{
    const std::vector<unsigned char> root = OpensslPki::get().read("root.pem");
    const std::vector<unsigned char> inter = OpensslPki::get().read("inter.pem");
    std::vector<unsigned char> both = root;
    // The second text follows directly on the first, so the reader has to stop at the first end
    // marker and leave the rest alone.
    both.insert(both.end(), inter.begin(), inter.end());
    CountedPtr<X509Certificate> first = corelib::CreateX509Certificate(OpensslPki::toByteArray(both));
    ASSERT_TRUE(first);
    CountedPtr<X509Certificate> der = load("root");
    EXPECT_EQ(X509Certificate::Compare(first.get(), der.get()), 0);

    std::vector<unsigned char> blankFirst = root;
    // One newline in front is enough for a refusal: the begin marker must be the very first thing
    // in the text.
    blankFirst.insert(blankFirst.begin(), '\n');
    EXPECT_FALSE(corelib::CreateX509Certificate(OpensslPki::toByteArray(blankFirst)));
    const std::string endFirst = "-----END CERTIFICATE-----\n";
    std::vector<unsigned char> swapped(endFirst.begin(), endFirst.end());
    // Cuts the 26 characters of the end marker line from the tail, so that it stands only in front
    // of the begin marker. A search for the end that started at the top of the text would find a
    // negative length.
    swapped.insert(swapped.end(), root.begin(), root.end() - static_cast<std::ptrdiff_t>(endFirst.size()));
    EXPECT_FALSE(corelib::CreateX509Certificate(OpensslPki::toByteArray(swapped)));
    std::vector<unsigned char> broken = root;
    // The begin line takes 28 characters with its newline, so index 40 is the 13th character of
    // the Base64 body, and '!' is not in that alphabet.
    broken[40] = '!';
    EXPECT_FALSE(corelib::CreateX509Certificate(OpensslPki::toByteArray(broken)));
}

TEST_F(X509CertificateTest, MalformedAndTruncatedEncodingsAreRefused)
{
    const ByteArray encoded = OpensslPki::get().bytes("code.der");
    // Steps through 0, 37, 74 and so on, staying below the full length, so each prefix is a true
    // truncation and the empty input is among them.
    for (std::int64_t length = 0; length < encoded.GetLength(); length += 37)
    {
        ByteArray prefix;
        prefix.Assign(length, encoded.GetData());
        EXPECT_FALSE(corelib::CreateX509Certificate(prefix)) << length;
    }
}

TEST_F(X509CertificateTest, CollectionsTellEncodingsApartAndFindAfterSortingAndAdding)
{
    auto collection = corelib::MakeCounted<corelib::X509CertificateCollection>();
    const std::vector<std::string> names = {"root", "inter", "code", "server", "ecroot"};
    for (const std::string& name : names)
        ASSERT_TRUE(collection->Add(load(name)));
    // A marker value that no position in this collection of five can equal, so that an index
    // written by mistake would show.
    std::int64_t index = 7;
    // Adding a certificate that is already there, with duplicates to be skipped, counts as success
    // but adds nothing and leaves the index alone.
    EXPECT_TRUE(collection->Add(load("code"), &index, true));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(collection->GetSize(), 5);
    // Find has to give the same answers on a sorted collection and on one that an Add has left
    // unsorted, so both states are tried with the same names.
    collection->Sort();
    EXPECT_FALSE(collection->IsUnsorted());
    for (const std::string& name : names)
        EXPECT_TRUE(collection->Find(load(name))) << name;
    EXPECT_FALSE(collection->Find(load("anyuse")));
    ASSERT_TRUE(collection->Add(load("anyuse"), &index));
    // The new certificate goes to the end, so the sixth one gets index 5, and that is what breaks
    // the order.
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(collection->IsUnsorted());
    for (const std::string& name : {"root", "inter", "code", "server", "ecroot", "anyuse"})
        EXPECT_TRUE(collection->Find(load(name))) << name;

    // The same issuer and serial number, another encoding: a different certificate with the same identity.
    const ByteArray encoded = OpensslPki::get().bytes("code.der");
    // The last bit belongs to the signature, so issuer and serial number stay as they were while
    // the encoding differs.
    CountedPtr<X509Certificate> resigned =
        corelib::CreateX509Certificate(OpensslPki::withBitFlipped(encoded, 8 * encoded.GetLength() - 1));
    ASSERT_TRUE(resigned);
    EXPECT_FALSE(collection->Find(resigned));
    EXPECT_TRUE(collection->ContainsIssuerAndSerial(resigned.get()));

    auto copy = corelib::MakeCounted<corelib::X509CertificateCollection>();
    auto doubled = corelib::MakeCounted<corelib::X509CertificateCollection>();
    doubled->Add(load("code"));
    doubled->Add(load("root"));
    doubled->Add(load("code"));
    // code, root, code becomes code, root: the first of two equals keeps its place and the later
    // one is dropped.
    ASSERT_TRUE(copy->AddAll(doubled.get(), true));
    ASSERT_EQ(copy->GetSize(), 2);
    EXPECT_EQ(X509Certificate::Compare(copy->GetAt(0).get(), load("code").get()), 0);
    EXPECT_EQ(X509Certificate::Compare(copy->GetAt(1).get(), load("root").get()), 0);
    // A missing source is reported as failure, and a missing left certificate has its own Compare
    // result, -2, where 0 means equal.
    EXPECT_FALSE(copy->AddAll(nullptr, true));
    EXPECT_EQ(X509Certificate::Compare(nullptr, copy->GetAt(0).get()), -2);
}

TEST_F(X509CertificateTest, CachesFilledFromSeveralThreadsAgree)
{
    CountedPtr<X509Certificate> code = load("code");
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed and no element moves.
    std::vector<const wchar_t*> texts(4);
    std::vector<std::string> hashes(4);
    for (int i = 0; i < 4; ++i)
    {
        threads.emplace_back([&, i] {
            texts[i] = code->GetSubjectText();
            ByteArray digest;
            // A failed hash leaves the string empty. The size check at the end catches that, even
            // if it failed in all four threads and the results therefore agreed.
            if (code->GetTbsHash(digest))
                hashes[i] = hexOf(digest);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 1; i < 4; ++i)
    {
        // Compares pointers, not letters: the four threads must have been given the same stored
        // text.
        EXPECT_EQ(texts[i], texts[0]);
        EXPECT_EQ(hashes[i], hashes[0]);
    }
    // 32 octets of digest give 64 hex digits.
    EXPECT_EQ(hashes[0].size(), 64u);
}

TEST_F(X509CertificateTest, ThreadsVerifyingWithOneCertificatesKeyShareItAndAgree)
{
    // A fresh issuer whose key nobody has read yet: the threads race to read it and to make its Montgomery
    // constants, then check good and bad signatures of both RSA paddings with it at once.
    CountedPtr<X509Certificate> root = load("root");
    // Three good signatures and one damaged copy of inter, in the same order as the expected
    // results below; the two arrays are read with one index.
    const CountedPtr<X509Certificate> children[] = {
        load("inter"), load("pss"), load("pss384"),
        corelib::CreateX509Certificate(OpensslPki::withBitFlipped(OpensslPki::get().bytes("inter.der"), 8 * 200 + 3))};
    const bool expected[] = {true, true, true, false};
    // Checked before a thread exists: returning from the test with running threads would end the
    // program, because a std::thread must be joined before it is destroyed.
    for (const CountedPtr<X509Certificate>& child : children)
        ASSERT_TRUE(child);
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> ready{0};
    std::vector<int> disagreements(kThreads, 0);
    // Held, so that no key freed early lends its address to another.
    std::vector<CountedPtr<corelib::RSAImpl>> keys(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            ++ready;
            // Holds each thread until all eight have counted themselves in, so that the first
            // reads of the key overlap as far as possible.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            keys[t] = root->GetRSAPublicKey();
            // Thread t starts at child t % 4, so thread 1 goes 1, 2, 3, 0, and different
            // signatures are checked at the same moment. That makes 8 * 25 * 4 = 800 checks.
            // Differences are only counted here and judged after the join.
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t c = 0; c < std::size(children); ++c)
                    disagreements[t] += children[(c + t) % std::size(children)]->IsSignedBy(root.get()) !=
                                        expected[(c + t) % std::size(children)];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(disagreements[t], 0) << t;
        // One key object for the certificate, read once, whichever thread asked first.
        ASSERT_TRUE(keys[t]) << t;
        EXPECT_EQ(keys[t].get(), keys[0].get()) << t;
    }
    EXPECT_EQ(root->GetRSAPublicKey().get(), keys[0].get());
    // A certificate whose key is not RSA has none, however often it is asked.
    CountedPtr<X509Certificate> ecroot = load("ecroot");
    EXPECT_FALSE(ecroot->GetRSAPublicKey());
    EXPECT_FALSE(ecroot->GetRSAPublicKey());
}

TEST_F(X509CertificateTest, SubjectsMatchEncodedNamesOrAttributeLists)
{
    CountedPtr<X509Certificate> code = load("code");
    CountedPtr<X509Certificate> root = load("root");
    const ByteArray rootName = root->GetSubjectEncoding();
    const ByteArray codeName = code->GetSubjectEncoding();
    // The entries point into rootName and codeName, so those two arrays must live until the last
    // MatchSubject call.
    const corelib::SubjectNameEntry entries[] = {
        {rootName.GetData(), static_cast<std::uint64_t>(rootName.GetLength())},
        {codeName.GetData(), static_cast<std::uint64_t>(codeName.GetLength())},
    };
    // Three lists over the same array that differ only in their count, so a match has to respect
    // the count: firstOnly must not see code's name behind it.
    const corelib::SubjectNameList names{2, entries};
    const corelib::SubjectNameList firstOnly{1, entries};
    const corelib::SubjectNameList none{0, entries};
    // Attribute and value alternate in one flat array, and the list's count is in pairs: two for
    // these four pointers.
    const wchar_t* exactPairs[] = {L"CN", L"code", L"O", L"Sentivar Tests"};
    const wchar_t* partPairs[] = {L"CN", L"code"};
    const wchar_t* otherPairs[] = {L"CN", L"root"};
    const corelib::NameMatchList exact{2, exactPairs};
    const corelib::NameMatchList part{1, partPairs};
    const corelib::NameMatchList other{1, otherPairs};
    // One criteria kind with its data; the type behind the pointer depends on the kind, a name
    // list for 1 and a match list for 2 and 3.
    struct Case
    {
        std::int32_t kind;
        const void* data;
        std::int32_t result;
    };
    // 2 is a match, 1 is none and 3 means the data is missing. Kind 2 wants the complete name, so
    // CN alone gives 1, while kind 3 is content with the attributes listed and gives 2. An unknown
    // kind such as 9 gives 1.
    const Case cases[] = {
        {1, &names, 2}, {1, &firstOnly, 1}, {1, &none, 1},  {1, nullptr, 3}, {2, &exact, 2},
        {2, &part, 1},  {3, &part, 2},      {3, &other, 1}, {2, nullptr, 3}, {9, &exact, 1},
    };
    for (const Case& c : cases)
    {
        const corelib::SubjectCriteria criteria{c.kind, c.data};
        EXPECT_EQ(code->MatchSubject(&criteria), c.result) << c.kind;
    }
    EXPECT_EQ(code->MatchSubject(nullptr), 3);
}

TEST_F(X509CertificateTest, AnImposedExtendedKeyUsageReplacesTheCertificatesOwn)
{
    CountedPtr<X509Certificate> code = load("code");
    // timeStamping only
    const unsigned char timeStamping[] = {0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08};
    ByteArray value;
    value.Assign(sizeof timeStamping, timeStamping);
    auto usage = corelib::ExtendedKeyUsageExtension::FromBytes(value);
    ASSERT_TRUE(usage);
    // The count must not change: the imposed usage takes the place of the one in the certificate
    // and is not appended beside it, where Find could still return the old one.
    const std::int64_t before = code->GetExtensions()->GetSize();
    ASSERT_TRUE(code->SetExtendedKeyUsage(usage));
    EXPECT_EQ(code->GetExtensions()->GetSize(), before);
    EXPECT_EQ(code->GetExtensions()->Find("2.5.29.37").get(), usage.get());
    CountedPtr<X509Certificate> v1 = load("v1");
    // A certificate without extensions has no list at all, so imposing a usage has to create one,
    // with this single entry.
    EXPECT_FALSE(v1->GetExtensions());
    ASSERT_TRUE(v1->SetExtendedKeyUsage(usage));
    EXPECT_EQ(v1->GetExtensions()->GetSize(), 1);
}
