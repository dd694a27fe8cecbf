// The main of every test program (GoogleTest's own, and one thing more): a case that could not run (GTEST_SKIP: a
// program it needs is missing, the system lacks what it checks) is not a case that passed. When nothing failed but
// a case was skipped, the program names every such case with its reason and ends with `notRunExitCode`, which
// CTest reports as a test not run (SKIP_RETURN_CODE, set for each test by velmora_test); `make test` then fails,
// naming the tests. A failure still ends it as a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// As cmake/velmora.cmake's VELMORA_NOT_RUN_EXIT_CODE.
constexpr int notRunExitCode = 77;

// "Suite.Case: why", for each case that was skipped.
std::vector<std::string> casesNotRun() {
    std::vector<std::string> cases;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        // Skipped in SetUpTestSuite: each case of the suite is skipped, the reason is the suite's.
        std::string suiteReason;
        const ::testing::TestResult& suiteResult = suite.ad_hoc_test_result();
        for (int p = 0; p < suiteResult.total_part_count(); ++p)
            if (suiteResult.GetTestPartResult(p).skipped()) suiteReason = suiteResult.GetTestPartResult(p).message();
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!test.should_run() || !test.result()->Skipped()) continue;
            std::string reason = suiteReason;
            const ::testing::TestResult& result = *test.result();
            for (int p = 0; p < result.total_part_count(); ++p)
                if (result.GetTestPartResult(p).skipped()) reason = result.GetTestPartResult(p).message();
            cases.push_back(std::string(suite.name()) + "." + test.name() + ": " +
                            (reason.empty() ? std::string("(no reason given)") : reason));
        }
    }
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    const std::vector<std::string> notRun = casesNotRun();
    if (notRun.empty()) return 0;
    for (const std::string& line : notRun) std::printf("[  NOT RUN ] %s\n", line.c_str());
    std::printf("[  NOT RUN ] %zu case(s) could not run here: this test is reported as not run\n", notRun.size());
    std::fflush(stdout);
    return notRunExitCode;
}
