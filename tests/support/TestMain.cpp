#include "platform/ImageFileChecks.h"
#include "platform/Localization.h"
#include "support/TestVolumes.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests never touch the user's real folders: test mode points every standard location at
    // ~/.qttest, and each test works in a temporary folder of its own below that or /tmp.
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // What an earlier run of this program left mounted when it ended without its fixtures' own
    // unmounting (killed at a timeout, a crash).
    quillfern::testing::sweepLeftoverTestVolumes();
    quillfern::installTranslations();
    quillfern::applyImageAllocationLimit();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
