// The test programs' entry point. ctest reads a skipped test from the framework's "[  SKIPPED ]" line, but the
// framework prints that line too for every test of a suite whose shared set-up failed, and ctest's skip
// pattern wins over the exit code: such a failure would pass as skipped. The printer below reports those tests
// as failed instead and leaves every other line as the framework writes it.
//
// A test program that ends through std::terminate (an exception out of a destructor or a thread) says what it
// threw and where: the abort alone tells nothing of a fault that shows once in many runs.
#define BOOST_STACKTRACE_USE_BACKTRACE
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include <boost/stacktrace.hpp>

namespace
{

class SetUpFailureAwarePrinter : public testing::TestEventListener
{
public:
    explicit SetUpFailureAwarePrinter(testing::TestEventListener* printer) : m_printer(printer) {}

    void OnTestProgramStart(const testing::UnitTest& unit) override { m_printer->OnTestProgramStart(unit); }
    void OnTestIterationStart(const testing::UnitTest& unit, int iteration) override
    {
        m_printer->OnTestIterationStart(unit, iteration);
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& unit) override { m_printer->OnEnvironmentsSetUpStart(unit); }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& unit) override { m_printer->OnEnvironmentsSetUpEnd(unit); }
    void OnTestSuiteStart(const testing::TestSuite& suite) override { m_printer->OnTestSuiteStart(suite); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseStart(const testing::TestCase& suite) override
    {
        m_printer->OnTestCaseStart(suite);
    }
#endif
    void OnTestStart(const testing::TestInfo& test) override
    {
        m_printer->OnTestStart(test);
    }
    void OnTestDisabled(const testing::TestInfo& test) override
    {
        m_printer->OnTestDisabled(test);
    }
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        m_printer->OnTestPartResult(result);
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (test.result()->Skipped() && suite != nullptr && suite->ad_hoc_test_result().Failed())
        {
            m_setUpFailed = true;
            std::printf("[  FAILED  ] %s.%s: the shared set-up of its suite failed\n", test.test_suite_name(),
                        test.name());
            std::fflush(stdout);
            return;
        }
        m_printer->OnTestEnd(test);
    }

    void OnTestSuiteEnd(const testing::TestSuite& suite) override
    {
        m_printer->OnTestSuiteEnd(suite);
    }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseEnd(const testing::TestCase& suite) override
    {
        m_printer->OnTestCaseEnd(suite);
    }
#endif
    void OnEnvironmentsTearDownStart(const testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsTearDownStart(unit);
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsTearDownEnd(unit);
    }

    void OnTestIterationEnd(const testing::UnitTest& unit, int iteration) override
    {
        // The framework's summary would list the set-up's victims as skipped again.
        if (!m_setUpFailed)
        {
            m_printer->OnTestIterationEnd(unit, iteration);
            return;
        }
        std::printf("[==========] %d tests ran; a suite's shared set-up failed\n", unit.test_to_run_count());
        std::fflush(stdout);
    }

    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        m_printer->OnTestProgramEnd(unit);
    }

private:
    std::unique_ptr<testing::TestEventListener> m_printer;
    bool m_setUpFailed = false;
};

[[noreturn]] void reportTermination()
{
    const char* what = "no exception";
    if (const std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            what = e.what();
        }
        catch (...)
        {
            what = "an exception of another type";
        }
    }
    std::cerr << "terminate: " << what << "\n" << boost::stacktrace::stacktrace() << std::flush;
    std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_terminate(&reportTermination);
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    if (testing::TestEventListener* printer = listeners.default_result_printer())
        listeners.Append(new SetUpFailureAwarePrinter(listeners.Release(printer)));
    return RUN_ALL_TESTS();
}
