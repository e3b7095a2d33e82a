#include "modules/framework/AnyModuleFileVerifier.h"

namespace korvan_modules_framework
{
AnyModuleFileVerifier::AnyModuleFileVerifier(std::vector<IModuleFileVerifierPtr> verifiers)
    : m_verifiers(std::move(verifiers))
{
}

bool AnyModuleFileVerifier::verifyFile(const std::filesystem::path& file, std::uint32_t flags) const
{
    for (const IModuleFileVerifierPtr& verifier : m_verifiers)
        if (verifier && verifier->verifyFile(file, flags))
            return true;
    return false;
}

bool AnyModuleFileVerifier::verifyContent(const std::uint8_t* data, std::size_t size) const
{
    for (const IModuleFileVerifierPtr& verifier : m_verifiers)
        if (verifier && verifier->verifyContent(data, size))
            return true;
    return false;
}

bool AnyModuleFileVerifier::verifyOpenedFile(int descriptor, const std::filesystem::path& file) const
{
    for (const IModuleFileVerifierPtr& verifier : m_verifiers)
        if (verifier && verifier->verifyOpenedFile(descriptor, file))
            return true;
    return false;
}

}  // namespace korvan_modules_framework
