/*
 * Checks that a numeric action kind puts a device id into the matching list of a request: 0 for
 * scan, 1 for isolate, 2 for shutdown. A stand-alone struct with the same add methods takes the
 * place of the generated request class, so the lists can be inspected directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/DeviceActionTargets.h"

namespace
{

// The three repeated fields of the remediation request, as the generated class offers them.
struct FakeRemediationRequest
{
    void add_devices_to_scan(const std::string& id) { scan.push_back(id); }
    void add_devices_to_isolate(const std::string& id) { isolate.push_back(id); }
    void add_devices_to_shutdown(const std::string& id) { shutdown.push_back(id); }
    std::vector<std::string> scan, isolate, shutdown;
};

TEST(DeviceActionTargetsTest, EachKindFillsItsOwnListAndUnknownKindsNothing)
{
    const std::string id = "0b4f2a6e-8c1d-4e7a-9f3b-2d5c6e7f8a9b";
    struct Case
    {
        int kind;
        std::size_t scan, isolate, shutdown;
    };
    // Kinds 3 and -1 lie just outside the range. They must return false and leave the three lists
    // empty.
    for (const Case c : {Case{0, 1, 0, 0}, Case{1, 0, 1, 0}, Case{2, 0, 0, 1}, Case{3, 0, 0, 0}, Case{-1, 0, 0, 0}})
    {
        FakeRemediationRequest request;
        EXPECT_EQ(utils::addDeviceAction(request, c.kind, id), c.kind >= 0 && c.kind <= 2) << c.kind;
        EXPECT_EQ(request.scan.size(), c.scan) << c.kind;
        EXPECT_EQ(request.isolate.size(), c.isolate) << c.kind;
        EXPECT_EQ(request.shutdown.size(), c.shutdown) << c.kind;
    }
    FakeRemediationRequest request;
    utils::addDeviceAction(request, 1, id);
    EXPECT_EQ(request.isolate, std::vector<std::string>{id});
}

}  // namespace
