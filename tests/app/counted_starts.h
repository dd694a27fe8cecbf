#pragma once

#include "instance_folders.h"
#include "support/preload.h"

#include <functional>
#include <vector>

namespace tavlin {

// The real program with the step counter of file_steps.c preloaded: the steps by which a start changes the files
// of the data home, and starts ended (SIGKILL, as a crash or a power cut ends them) right after a chosen one.
class CountedStarts : public InstanceFolders {
protected:
    // With the step counter preloaded: the steps logged, and the program killed after step `killAt` (0: never).
    QProcessEnvironment counted(int killAt) const {
        QProcessEnvironment counted = environment();
        testsupport::preload(counted, QStringLiteral(VELMORA_FILE_STEPS));
        counted.insert(QStringLiteral("VELMORA_TEST_STEPS_FOLDER"), dataHome());
        counted.insert(QStringLiteral("VELMORA_TEST_STEPS_LOG"), stepsLog());
        if (killAt > 0) counted.insert(QStringLiteral("VELMORA_TEST_STEPS_KILL_AT"), QString::number(killAt));
        return counted;
    }
    QString stepsLog() const { return root_.path() + QStringLiteral("/steps.log"); }
    QStringList steps() const {
        QFile log(stepsLog());
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The numbers of the steps to kill at: every one of `all`, but of a run of `alike` steps on one file only the
    // first and the last (the steps between leave the same kind of state, say a log whose tail is not committed
    // yet). By default the alike steps are the frames written to a write-ahead log.
    static std::vector<int> killSteps(const QStringList& all,
                                      const std::function<bool(const QString&)>& alike = walFrame) {
        // The step without its number: its kind and its file.
        const auto what = [&](int index) { return all[index].section(u' ', 1); };
        const auto inRun = [&](int index, int neighbour) {
            return neighbour >= 0 && neighbour < int(all.size()) && alike(all[neighbour]) &&
                   what(neighbour) == what(index);
        };
        std::vector<int> chosen;
        for (int index = 0; index < int(all.size()); ++index)
            if (!alike(all[index]) || !inRun(index, index - 1) || !inRun(index, index + 1)) chosen.push_back(index + 1);
        return chosen;
    }
    static bool walFrame(const QString& step) {
        return step.contains(QLatin1String(" write ")) && step.endsWith(QLatin1String("-wal"));
    }

    // A start in the background, as an add starts it, with the step counter killing it after step `step`; returns
    // once it listens or has ended.
    void startKilledAt(QProcess& start, int step) {
        QFile::remove(stepsLog());
        start.setProcessEnvironment(counted(step));
        start.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--background")});
        ASSERT_TRUE(start.waitForStarted(10000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return listener() || start.state() == QProcess::NotRunning; }, 30000))
            << "the start neither listened nor ended";
    }
};

}  // namespace tavlin
