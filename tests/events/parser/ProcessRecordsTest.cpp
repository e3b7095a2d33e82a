#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

namespace
{

using events::ProcessEvent;
using events::ReferencedModuleEvent;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kBundleTime = 1'700'000'000;

TEST(ProcessRecordsTest, ProcessStartAndTerminateBecomeEventsOfOneProcess)
{
    BundleBuilder bundle;
    const std::uint32_t system32 = bundle.addPath(1, "\\Windows\\System32");
    const std::uint32_t cmd = bundle.addPath(system32, "\\cmd.exe");
    bundle.timestamp(kBundleTime)
        .process(100, cmd, kBundleTime - 5)
        .pid(100)
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); })
        .timestamp(kBundleTime + 1)
        .record([](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(2); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));

    // The first pass sees process records too: the module pass needs the processes.
    EXPECT_EQ(parsing.firstPass.ofType<ReferencedModuleEvent>().size(), 1u);
    const auto processes = parsing.secondPass.ofType<ProcessEvent>();
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0]->type, 1);
    EXPECT_EQ(processes[1]->type, 2);
    EXPECT_EQ(processes[0]->process, processes[1]->process);
    const events::ProcessInfo& process = *processes[0]->process;
    EXPECT_EQ(process.pid, 100u);
    EXPECT_EQ(process.imagePath.relativePath(), u"windows\\system32\\cmd.exe");
    EXPECT_EQ(process.startTime.time_since_epoch().count(), (kBundleTime - 5) * kSecond);
    ASSERT_TRUE(process.stop);
    EXPECT_EQ(process.stop->time.time_since_epoch().count(), (kBundleTime + 1) * kSecond);
    EXPECT_TRUE(process.stop->realStop);
    EXPECT_TRUE(process.ended);
}

}  // namespace
