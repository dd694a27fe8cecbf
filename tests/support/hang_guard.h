#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavlin::testsupport {

// Ends the test program, with the stacks of all its threads, when the running test has not finished within
// `bound`: a test stuck where no bound of its own can reach (a thread blocked inside a library) then fails
// with where it stands instead of holding the whole run until CTest's time-out. Armed while it exists; keep
// the bound above every wait of the test and of the code under test. The stacks come from gdb (when installed).
// `what` names what it guards (the running test by default).
class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds bound, std::string what = {}) : bound_(bound), name_(std::move(what)) {
        // Lets the guard's gdb attach where the kernel allows tracing by ancestors only.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (name_.empty()) name_ = test ? std::string(test->test_suite_name()) + "." + test->name() : "the test";
        watcher_ = std::thread([this] { watch(); });
    }
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, bound_, [this] { return finished_; })) return;
        std::fprintf(stderr, "\n%s did not finish within %lld s; the stacks of its threads:\n", name_.c_str(),
                     static_cast<long long>(bound_.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        const std::string pid = std::to_string(getpid());
        const char* argv[] = {
            "gdb",  "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex", "thread apply all bt",
            nullptr};
        pid_t gdb = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        if (posix_spawnp(&gdb, "gdb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
            int status = 0;
            waitpid(gdb, &status, 0);
        } else {
            std::fprintf(stderr, "(gdb is not installed: no stacks)\n");
        }
        posix_spawn_file_actions_destroy(&actions);
        std::fprintf(stderr, "%s hung: ended after %lld s\n", name_.c_str(), static_cast<long long>(bound_.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    const std::chrono::seconds bound_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::thread watcher_;
};

// Guards the program's end once every test has run: what a library leaves running must not hold it either.
// Append one to the program's listeners.
class ProgramEndGuard : public ::testing::EmptyTestEventListener {
public:
    explicit ProgramEndGuard(std::chrono::seconds bound) : bound_(bound) {}
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        new HangGuard(bound_, "the program's end");  // never deleted: armed until the process is gone
    }

private:
    const std::chrono::seconds bound_;
};

}  // namespace tavlin::testsupport
