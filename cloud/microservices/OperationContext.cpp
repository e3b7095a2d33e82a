#include "cloud/microservices/OperationContext.h"

#include <random>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace microservice_api
{

std::string newRequestId()
{
    // One generator per thread, seeded once from the system's random device: no lock on any call path.
    thread_local std::mt19937 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    thread_local boost::uuids::basic_random_generator<std::mt19937> generator(engine);
    return boost::uuids::to_string(generator());
}

OperationContext::OperationContext(std::string rawToken, bool tokenHasClaims, boost::optional<bool> isQolUser)
    : m_rawToken(std::move(rawToken)),
      m_tokenHasClaims(tokenHasClaims),
      m_requestId(newRequestId()),
      m_isQolUser(isQolUser)
{
}

}  // namespace microservice_api
