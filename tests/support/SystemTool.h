#pragma once

#include "support/LastGuard.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillfern::testing {

// Runs a system tool the volume fixtures need (mount, losetup, mkfs…) to its end: empty when it
// succeeded, else the tool's name and what it said.
inline QString runSystemTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kLastGuardMs))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (said.isEmpty())
        return program + QStringLiteral(" failed");
    // Most tools already name themselves.
    return said.startsWith(program + u':') ? said : program + QStringLiteral(": ") + said;
}

} // namespace quillfern::testing
