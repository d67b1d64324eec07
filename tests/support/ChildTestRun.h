#pragma once

#include "support/LastGuard.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace quillfern::testing {

// Runs one test of this test program again, as a program of its own on `server` under Qt's xcb
// platform, with the environment variable `roleVariable` set to `role` (the child test skips
// unless it is set), and expects that one test to pass.
inline void runChildTest(const XvfbServer& server, const char* roleVariable, const char* role, const QString& test)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(roleVariable), QString::fromLatin1(role));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.display()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForStarted(kLastGuardMs));
    const bool finished = child.waitForFinished(kChildRunGuardMs);
    const std::string output = QString::fromUtf8(child.readAll()).toStdString();
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

} // namespace quillfern::testing
