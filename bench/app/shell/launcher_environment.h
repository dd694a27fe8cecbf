#pragma once

#include "app/app_launcher.h"
#include "app/app_model.h"

#include <QFuture>
#include <QString>

#include <memory>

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
