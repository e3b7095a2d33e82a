#pragma once

#include <cstddef>
#include <typeinfo>

#include "rules/conditions/ICondition.h"

namespace rules
{

// Common base of every concrete condition class T: hashing by class and the cast that every
// equals() starts with.
template <class T>
class ConditionBaseCRT : public ICondition
{
public:
    std::size_t hash() const override { return typeid(T).hash_code(); }

protected:
    // The other condition as T, or null when it is of another class.
    static const T* sameClass(const ICondition& other) noexcept
    {
        return typeid(other) == typeid(T) ? static_cast<const T*>(&other) : nullptr;
    }
};

}  // namespace rules
