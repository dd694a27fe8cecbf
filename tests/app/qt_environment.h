#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>

#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace tavlin::testsupport {

// One QApplication (offscreen) for the whole test program, made before the first test, on a screen of a
// desktop's size (1920 by 1080 at 96 dpi) rather than the offscreen platform's own 800 by 600.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velmora-tests";
            static char* argv[] = {name, nullptr};
            static QTemporaryFile screens;
            if (screens.open()) {
                screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
                screens.flush();
                qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
            } else {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            new QApplication(argc, argv);
        }
    }
};

inline ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Lets every worker finish and every queued GUI-thread task run.
inline void settle() {
    for (int round = 0; round < 20; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

// Runs the event loop until `sender` emits `signal` (true), or gives up after a generous bound (false): for
// work that finishes on threads the test cannot wait for directly. Returns as soon as the signal comes.
template <class Sender, class Signal>
bool waitForSignal(Sender* sender, Signal signal, int boundMs = 5000) {
    QEventLoop loop;
    bool emitted = false;
    QObject::connect(sender, signal, &loop, [&] {
        emitted = true;
        loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return emitted;
}

}  // namespace tavlin::testsupport
