#pragma once

#include <string>

class IReporting;
struct ssl_ctx_st;

namespace http
{

// Makes the context trust the machine's root certificates plus those of `extraTrust`: a directory of
// certificate files, or one file holding PEM certificates or a single DER certificate. An empty text
// adds nothing. Files that cannot be read are logged and left out.
void installTrustedCertificates(ssl_ctx_st* context, const std::string& extraTrust, IReporting& reporting);

}  // namespace http
