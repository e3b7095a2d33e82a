/*
 * Sends events through visitors that pick the process or the module hash a rule is evaluated on.
 * The fixture holds a context with a current process and builds a new visitor from it for every
 * visit; the visitor then reads the event, the context or both, and keeps the result in its
 * fields. Processes and modules carry small distinct marks, so an expected mark tells which source
 * was chosen. The tests go through event types, missing processes and fake hashes, and the last
 * one covers the parsing of account type names.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <variant>

#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"
#include "rules/visitors/GetEvaluatedOnProcessVisitor.h"
#include "rules/visitors/SidNameUse.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::BaseEvent;
using events::CodeInjectionEvent;
using events::ComHandlerClassId;
using events::DllLoadEvent;
using events::DriverEvent;
using events::FileTarget;
using events::ModuleDropEvent;
using events::OutboundTrafficEvent;
using events::ProcessInfo;
using events::ScheduledTaskDetails;
using events::TcpIpEvent;
using events::WinScheduledTaskEvent;
using events::WinServicesActivityEvent;
using events::WmiExecutionEvent;
using events::WmiQueryEvent;

namespace
{

// Sets only the first byte of the SHA-1 and leaves the second hash absent. Identities made from
// different marks differ, which is all the comparisons need.
utils::UniqueModuleIdentifier moduleNamed(std::uint8_t mark)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1[0] = mark;
    return utils::UniqueModuleIdentifier(std::optional(sha1), std::nullopt);
}

// The mark becomes both the pid and the image identity, so process 2 is recognised by the module
// moduleNamed(2).
std::shared_ptr<ProcessInfo> processRunning(std::uint8_t mark, bool fakeHash = false)
{
    auto process = std::make_shared<ProcessInfo>();
    process->pid = mark;
    process->imageIdentity = moduleNamed(mark);
    process->fakeHash = fakeHash;
    return process;
}

class EvaluatedOnVisitorsTest : public ::testing::Test
{
protected:
    // The context takes a raw pointer while the fixture keeps ownership. Level 3 and distance 1
    // differ from zero, so a visitor that did not copy them would show.
    EvaluatedOnVisitorsTest()
    {
        context.process = current.get();
        context.level = 3;
        context.distance = 1;
    }

    // The visitor is built from the context at the time of the call, so a change to the context
    // counts from the next visit on. Additional arguments go to the visitor's constructor; the
    // result of accept is dropped, and the filled visitor is returned.
    template <typename Visitor, typename... Args>
    Visitor visit(const BaseEvent& event, Args... args)
    {
        Visitor visitor(context, args...);
        event.accept(visitor);
        return visitor;
    }

    std::shared_ptr<ProcessInfo> current = processRunning(1);
    std::shared_ptr<ProcessInfo> other = processRunning(2);
    rulestest::FakeEvaluationCtx context;
    utils::TimePoint time{};
};

TEST_F(EvaluatedOnVisitorsTest, ProcessVisitorsTakeTheCurrentProcessAndTheSentBytes)
{
    OutboundTrafficEvent traffic(current, time);
    // The byte count comes from the event, while process, level and distance come from the
    // context. The connection event below has no such count, and its result stays at 0.
    traffic.sentBytes = 4096;
    const auto onTraffic = visit<rules::GetEvaluatedOnProcessVisitor>(traffic);
    EXPECT_EQ(onTraffic.process, current.get());
    EXPECT_EQ(onTraffic.sentBytes, 4096u);
    EXPECT_EQ(onTraffic.processLevel, 3);
    EXPECT_EQ(onTraffic.processDistance, 1);
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientProcessVisitor>(traffic).sentBytes, 4096u);

    TcpIpEvent connection(current, time, 0, u"host");
    const auto onConnection = visit<rules::GetEvaluatedOnServiceProcessVisitor>(connection);
    EXPECT_EQ(onConnection.process, current.get());
    EXPECT_EQ(onConnection.sentBytes, 0u);

    context.process = nullptr;
    EXPECT_EQ(visit<rules::GetEvaluatedOnProcessVisitor>(connection).process, nullptr);
}

TEST_F(EvaluatedOnVisitorsTest, ClientAndServiceProcesses)
{
    WmiExecutionEvent execution(current, time);
    execution.clientProcess = other;
    // The target is a third process so that a visitor choosing it would be noticed: none of the
    // process visitors below returns it for this event.
    execution.targetProcess = processRunning(3);
    EXPECT_EQ(visit<rules::GetEvaluatedOnProcessVisitor>(execution).process, current.get());
    const auto client = visit<rules::GetEvaluatedOnClientProcessVisitor>(execution);
    EXPECT_EQ(client.process, other.get());
    EXPECT_EQ(client.processLevel, 0);  // only the process is taken
    EXPECT_EQ(visit<rules::GetEvaluatedOnServiceProcessVisitor>(execution).process, current.get());

    // Without a client process the result is null; there is no fallback to the current process.
    execution.clientProcess.reset();
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientProcessVisitor>(execution).process, nullptr);

    WmiQueryEvent query(current, time);
    query.clientProcess = other;
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientProcessVisitor>(query).process, other.get());

    CodeInjectionEvent injection(current, time);
    injection.targetProcess = other;
    // For an injection the client visitor returns the process injected into, while the plain
    // process visitor stays with the injecting one.
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientProcessVisitor>(injection).process, other.get());
    EXPECT_EQ(visit<rules::GetEvaluatedOnProcessVisitor>(injection).process, current.get());

    // A service event works the other way round from a WMI execution: the process passed last is
    // found by the service visitor, and the client visitor gives the current process.
    WinServicesActivityEvent service(current, time, 1, u"svc", 0, 0, FileTarget(), moduleNamed(9), other);
    EXPECT_EQ(visit<rules::GetEvaluatedOnServiceProcessVisitor>(service).process, other.get());
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientProcessVisitor>(service).process, current.get());
}

TEST_F(EvaluatedOnVisitorsTest, ModuleOfTheOperationOrOfTheProcessInScope)
{
    // The last argument marks the DLL's hash as fake. The flag given to the visitors below says
    // whether fake hashes are skipped: with true the identity stays empty, with false it is 7.
    DllLoadEvent fakeDll(current, time, 0, FileTarget(), moduleNamed(7), true);
    // Operation scope: the loaded DLL, unless fakes are skipped.
    auto module = visit<rules::GetEvaluatedOnModuleHashVisitor>(fakeDll, false);
    EXPECT_EQ(module.moduleId, moduleNamed(7));
    EXPECT_TRUE(visit<rules::GetEvaluatedOnModuleHashVisitor>(fakeDll, true).moduleId.empty());
    EXPECT_TRUE(visit<rules::GetEvaluatedOnClientModuleHashVisitor>(fakeDll, true).moduleId.empty());
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientModuleHashVisitor>(fakeDll, false).moduleId, moduleNamed(7));
    // Process scope: the process's executable.
    context.processScope = true;
    // In process scope the DLL's fake mark no longer matters: fakes are skipped here, yet the
    // result is the real executable of process 1.
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(fakeDll, true).moduleId, moduleNamed(1));
    context.processScope = false;

    ModuleDropEvent drop(current, time, moduleNamed(5));
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(drop, true).moduleId, moduleNamed(5));
    DriverEvent driver(current, time);
    driver.moduleHash = moduleNamed(6);
    // The driver event carries its own fake mark, which is treated like that of the DLL: empty
    // when fakes are skipped, 6 otherwise.
    driver.fakeHash = true;
    EXPECT_TRUE(visit<rules::GetEvaluatedOnModuleHashVisitor>(driver, true).moduleId.empty());
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(driver, false).moduleId, moduleNamed(6));

    WinServicesActivityEvent service(current, time, 1, u"svc", 0, 0, FileTarget(), moduleNamed(9), other);
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(service, true).moduleId, moduleNamed(9));

    WinScheduledTaskEvent task(current, time);
    {
        ScheduledTaskDetails details;
        details.moduleHash = moduleNamed(8);
        // The action holds one of two alternatives. Details bring their own hash, here 8; a COM
        // handler class id has none, so the module of the current process, 1, is used.
        task.action = details;
    }
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(task, false).moduleId, moduleNamed(8));
    task.action = ComHandlerClassId{};
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(task, false).moduleId, moduleNamed(1));
}

// A task action from an agent that holds neither alternative names no module of its own.
TEST_F(EvaluatedOnVisitorsTest, ScheduledTaskWithoutActionFallsBackToTheProcess)
{
    struct Unreadable
    {
        // The conversion throws while emplace is building the new alternative, after the old one
        // has been destroyed. This leaves the variant without a value.
        operator ScheduledTaskDetails() const { throw std::runtime_error("unreadable"); }
    };
    WinScheduledTaskEvent task(current, time);
    EXPECT_THROW(task.action.emplace<ScheduledTaskDetails>(Unreadable{}), std::runtime_error);
    // Stops the test if the variant still holds something, because the last check would then prove
    // nothing about the empty state.
    ASSERT_TRUE(task.action.valueless_by_exception());
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(task, false).moduleId, moduleNamed(1));
}

TEST_F(EvaluatedOnVisitorsTest, ModulesOfTargetAndClientProcesses)
{
    const auto target = processRunning(3);
    WmiExecutionEvent execution(current, time);
    execution.clientProcess = other;
    execution.targetProcess = target;
    // The module visitor takes the target process, 3, although the process visitor returns the
    // current one for the same event. The client visitor takes process 2.
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(execution, false).moduleId, moduleNamed(3));
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientModuleHashVisitor>(execution, false).moduleId, moduleNamed(2));

    WmiQueryEvent query(current, time);
    query.clientProcess = other;
    // A WMI query is given no target here, so the module is that of the current process, 1, and
    // only the client visitor turns to process 2.
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(query, false).moduleId, moduleNamed(1));
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientModuleHashVisitor>(query, false).moduleId, moduleNamed(2));

    CodeInjectionEvent injection(current, time);
    // An injection without a target gives an empty identity and does not fall back to the
    // injecting process.
    EXPECT_TRUE(visit<rules::GetEvaluatedOnModuleHashVisitor>(injection, false).moduleId.empty());
    // The fake mark now sits on the process instead of the event. It has the same effect: empty
    // when fakes are skipped, and 4 when they are not.
    injection.targetProcess = processRunning(4, true);
    EXPECT_TRUE(visit<rules::GetEvaluatedOnModuleHashVisitor>(injection, true).moduleId.empty());
    EXPECT_EQ(visit<rules::GetEvaluatedOnClientModuleHashVisitor>(injection, false).moduleId, moduleNamed(4));

    // No current process: nothing for the events that use it.
    context.process = nullptr;
    TcpIpEvent connection(current, time, 0, u"host");
    // Built by hand because visit() drops the result of accept, and here that result must be
    // false.
    rules::GetEvaluatedOnModuleHashVisitor none(context, false);
    EXPECT_FALSE(connection.accept(none));
    EXPECT_TRUE(none.moduleId.empty());
    // A fake executable is skipped only when fakes are skipped.
    const auto fake = processRunning(5, true);
    // The context stores only the pointer, so the local variable has to stay alive through both
    // visits.
    context.process = fake.get();
    EXPECT_TRUE(visit<rules::GetEvaluatedOnModuleHashVisitor>(connection, true).moduleId.empty());
    EXPECT_EQ(visit<rules::GetEvaluatedOnModuleHashVisitor>(connection, false).moduleId, moduleNamed(5));
}

TEST(SidNameUseTest, WholeTextIgnoringCase)
{
    struct Case
    {
        std::u16string text;
        bool parsed;
        std::int32_t value;
    };
    // Empty text is accepted and gives 0. An additional letter as in "Users", a leading blank or a
    // cut-off word as in "Alia" is refused, so the whole text has to match, whatever its case.
    const Case cases[] = {
        {u"", true, 0},         {u"User", true, 1},    {u"wellknowngroup", true, 5}, {u"LOGONSESSION", true, 11},
        {u"Computer", true, 9}, {u"Users", false, -1}, {u" User", false, -1},        {u"Alia", false, -1},
    };
    for (const auto& c : cases)
    {
        // Starts at a value that none of the accepted names has, so a refused text also shows that
        // the output was left untouched.
        std::int32_t value = -1;
        EXPECT_EQ(rules::parseSidNameUse(c.text, value), c.parsed);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
