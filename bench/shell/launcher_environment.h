#pragma once

#include "app/app_launcher.h"
#include "app/app_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// Processes events until `done` holds; false after ten seconds.
inline bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) QThread::usleep(200);
    }
    return true;
}

// A launcher environment for the window benchmarks: the store at `database`, nothing to move or prepare.
inline tavlin::AppLauncher::Environment benchLauncherEnvironment(const QString& database, const QString& attachments) {
    using namespace tavlin;
    AppLauncher::Environment environment;
    environment.mightMove = [] { return false; };
    environment.resolve = [] {};
    environment.prepare = [] { return QFuture<void>(); };
    environment.makeModel = [database, attachments] {
        return std::make_unique<AppModel>(AppModel::open(database, attachments));
    };
    environment.makeTimer = [] { return makeQtDelayTimer(); };
    return environment;
}
