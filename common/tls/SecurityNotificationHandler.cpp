/*
 * Holds the process-wide notification handler behind a mutex; null is swapped for the dummy on
 * setting, so readers need no null check.
 */
#include "common/tls/SecurityNotificationHandler.h"

#include <mutex>

namespace cert
{

namespace
{

std::mutex handlerMutex;
DummySecurityNotificationHandler dummyHandler;
SecurityNotificationHandler* currentHandler = &dummyHandler;

}  // namespace

void setSecurityNotificationHandler(SecurityNotificationHandler* handler)
{
    std::lock_guard lock(handlerMutex);
    currentHandler = handler != nullptr ? handler : &dummyHandler;
}

SecurityNotificationHandler* getSecurityNotificationHandler()
{
    // The lock covers only the pointer; callers use the handler after it is released.
    std::lock_guard lock(handlerMutex);
    return currentHandler;
}

}  // namespace cert
