#pragma once

#include <string>

namespace cert
{

// How the TLS set-up tells the web console about weakened security.
class SecurityNotificationHandler
{
public:
    virtual ~SecurityNotificationHandler() = default;
    // A context was set up with security level 0.
    virtual void onDefaultSecurityLevelUsed() = 0;
    // A certificate signed with SHA-1 was let through; the argument is its common name.
    virtual void onSha1SignatureAlgorithmUsed(const std::string& certificateName) = 0;
};

// Tells nobody; the current handler until the web console registers its own.
class DummySecurityNotificationHandler : public SecurityNotificationHandler
{
public:
    void onDefaultSecurityLevelUsed() override {}
    void onSha1SignatureAlgorithmUsed(const std::string&) override {}
};

// Makes the handler the current one; null restores the dummy. The handler must outlive its use.
void setSecurityNotificationHandler(SecurityNotificationHandler* handler);
// The current handler, never null.
SecurityNotificationHandler* getSecurityNotificationHandler();

}  // namespace cert
