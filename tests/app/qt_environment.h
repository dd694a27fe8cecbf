#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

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

// Serves the GUI thread's events until `done()` holds (true) or a generous bound passes (false): for values
// that store observers deliver from their own threads. Returns as soon as the condition holds.
template <class Predicate>
bool waitUntil(Predicate done, int boundMs = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

}  // namespace tavlin::testsupport
