#include "common/config/ConfigurationUnit.h"

#include <boost/property_tree/ptree.hpp>

namespace utils
{

ConfigurationUnit::PropertyTree* ConfigurationUnit::newTree()
{
    return new PropertyTree();
}

void ConfigurationUnit::TreeDeleter::operator()(PropertyTree* tree) const noexcept
{
    delete tree;
}

}  // namespace utils
