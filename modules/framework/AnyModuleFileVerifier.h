#pragma once

#include <vector>

#include "platform/modules/IModuleFileVerifier.h"

namespace korvan_modules_framework
{
// Trusts a module file that one of its verifiers trusts: the digests shipped with the program, or those the
// updater recorded for packages the update signer vouched for. Without verifiers nothing is trusted.
class AnyModuleFileVerifier : public IModuleFileVerifier
{
public:
    explicit AnyModuleFileVerifier(std::vector<IModuleFileVerifierPtr> verifiers);

    bool verifyFile(const std::filesystem::path& file, std::uint32_t flags) const override;
    bool verifyContent(const std::uint8_t* data, std::size_t size) const override;
    bool verifyOpenedFile(int descriptor, const std::filesystem::path& file) const override;

private:
    std::vector<IModuleFileVerifierPtr> m_verifiers;
};

}  // namespace korvan_modules_framework
