#pragma once

#include <string>
#include <string_view>

#include "common/config/CredentialsStore.h"

class IReporting;

namespace utils
{

// A secret that replaces what used to be a built-in one. The configured value wins (the kind's key, or
// the private file its key followed by "File" names); otherwise it is this install's own secret, made at
// the first start from 24 random letters and digits and kept sealed in the credential store for every
// later start. When the store cannot keep it, unkeptMessage is logged as an error and the made secret
// serves this run only. The secret itself is never logged. std::runtime_error when no random bytes
// can be had.
std::string loadInstallSecret(const ConfigurationManager& configuration, CredentialsStore& credentials,
                              CredentialKind kind, IReporting& reporting, std::string_view unkeptMessage);

// 24 random letters and digits, every character equally likely.
std::string makeRandomSecret();

}  // namespace utils
