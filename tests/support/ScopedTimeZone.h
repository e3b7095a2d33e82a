#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vqtest
{

// Sets TZ for the life of the object and restores the previous value afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
        {
            m_hadOld = true;
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Half past five hours east of UTC, without daylight saving: local midnight is not UTC's.
    static constexpr const char* kIndia = "<+0530>-5:30";

private:
    bool m_hadOld = false;
    std::string m_old;
};

}  // namespace vqtest
