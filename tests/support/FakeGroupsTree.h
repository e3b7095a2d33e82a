#pragma once

#include "support/FakeGroupsManager.h"

namespace vqtest
{

// A groups manager whose tree is the one the test builds below root.
class FakeGroupsTree : public FakeGroupsManager
{
public:
    groups::INodePtr getRoot() override { return root; }
    groups::INodePtr root;
};

}  // namespace vqtest
