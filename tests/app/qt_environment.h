#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace tavlin::testsupport {

// One QApplication (offscreen) for the whole test program, made before the first test.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velmora-tests";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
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
