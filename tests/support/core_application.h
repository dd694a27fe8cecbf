#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/await.h"

namespace tavlin::testsupport {

// One QCoreApplication for the whole test program, made before the first test: for event loops, timers and
// coroutines of libraries that need no widgets.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velmora-tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
};

inline ::testing::Environment* const coreApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

}  // namespace tavlin::testsupport
