// The harness's own helpers (an X server, a window manager): one that does not come fails the test with a line
// that says which helper it was and what it printed, instead of a bare "not ready" later on.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "support/core_application.h"

namespace tavlin::e2e {
namespace {

// A folder of programs that stands in for PATH: links to the real ones named, and scripts of the test's own.
class Programs {
public:
    Programs() : path_(qgetenv("PATH")) {}
    ~Programs() { qputenv("PATH", path_); }
    void link(const QString& program) {
        QFile::link(QStandardPaths::findExecutable(program), folder_.filePath(program));
    }
    void script(const QString& program, const QByteArray& body) {
        QFile file(folder_.filePath(program));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // From here on, programs are looked for in this folder alone.
    void use() { qputenv("PATH", QFile::encodeName(folder_.path())); }

private:
    QTemporaryDir folder_;
    QByteArray path_;
};

struct Case {
    const char* name;
    bool windowManager;
    std::function<void(Programs&)> prepare;
    std::vector<const char*> said;  // what the failure says, each
};

TEST(HarnessHelpers, AHelperThatDoesNotComeIsNamedWithWhatItPrinted) {
    const std::vector<Case> cases = {
        {"no X server", false, [](Programs&) {}, {"Xvfb (the X server) did not start", "could not be started"}},
        {"an X server that ends at once",
         false,
         [](Programs& programs) { programs.script("Xvfb", "echo 'Fatal server error: no screens found' >&2; exit 1"); },
         {"Xvfb (the X server) did not name its display", "ended with exit code 1",
          "it printed: Fatal server error: no screens found"}},
        {"no window manager",
         true,
         [](Programs& programs) { programs.link("Xvfb"); },
         {"openbox (the window manager) did not start", "could not be started"}},
        {"a window manager that ends at once",
         true,
         [](Programs& programs) {
             programs.link("Xvfb");
             programs.script("openbox", "echo 'openbox: cannot open the configuration' >&2; exit 3");
         },
         {"openbox (the window manager) did not announce itself on the root window of :", "ended with exit code 3",
          "it printed: openbox: cannot open the configuration"}},
    };
    for (const Case& tried : cases) {
        SCOPED_TRACE(tried.name);
        Programs programs;
        tried.prepare(programs);
        programs.use();
        ::testing::TestPartResultArray failures;
        bool ready = true;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            XDisplay display({QSize(640, 480), tried.windowManager});
            ready = display.isReady();
        }
        EXPECT_FALSE(ready);
        ASSERT_EQ(failures.size(), 1) << "one failure, added when the helper did not come";
        const std::string message = failures.GetTestPartResult(0).message();
        for (const char* said : tried.said) EXPECT_NE(message.find(said), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace tavlin::e2e
