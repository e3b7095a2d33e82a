#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/bio.h>
#include <openssl/x509.h>

namespace cert
{

// The entries of a name from the last to the first as "SN=value" joined with ';' (values escaped as in
// RFC 2253); entries whose object OpenSSL does not know are left out. C=US, O=Acme, CN=srv gives
// "CN=srv;O=Acme;C=US".
std::string formatX509Name(const X509_NAME* name);

// DNS names and IP addresses of the subject alternative names, joined with ", ". Nothing when there is
// no certificate or no such extension.
std::optional<std::string> subjectAltNamesText(X509* certificate);

// The certificates in PEM form, concatenated in order.
std::string chainToPem(const std::vector<X509*>& certificates);
std::string chainToPem(const STACK_OF(X509) * certificates);

// formatX509Name of the subject of the first PEM certificate in the text; otherwise the text's first
// 100 characters.
std::string certificateSubjectText(std::string_view text);

// True when an alternative DNS name, or else the last common name, is exactly "*". A certificate with
// neither answers false.
bool hasWildcardName(X509* certificate);

// The name printed by OpenSSL's one-line printer (at most 255 bytes); empty for a null name.
std::string oneLineName(const X509_NAME* name);

// What a memory BIO holds, as text.
std::string memoryBioText(BIO* bio);

// The raw text of the subject's last common name; nothing when it has none.
std::optional<std::string> lastCommonName(X509* certificate);

// The names a certificate gives its holder, by the host-name rules of RFC 6125: its DNS alternative
// names, or the subject's common names (as UTF-8) when it has none. Taken as written: no wildcard or
// sub-domain is expanded. A name holding a NUL byte, or one that cannot be read, is left out.
std::vector<std::string> holderNames(X509* certificate);

}  // namespace cert
