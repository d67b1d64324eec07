/*
 * Runs a dbus-daemon of the test's own. start() writes a configuration from config() into the
 * temporary folder, launches the daemon on it, and takes the first line the daemon prints as the
 * bus address. address() is only meaningful after start() returned true. The destructor asks a
 * running daemon to end and kills it if it outlives the guard.
 */
#include "PrivateDBus.h"

#include "support/LastGuard.h"

#include <QFile>

namespace quillfern {

PrivateDBus::~PrivateDBus()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // terminate() only asks, so a daemon still running after the guard is killed.
        if (!daemon_.waitForFinished(testing::kLastGuardMs))
            daemon_.kill();
    }
}

QByteArray PrivateDBus::config(const QString& folder, const QString& serviceFolder)
{
    // With an empty serviceFolder no servicedir line is written and the %2 below becomes empty.
    const QString services = serviceFolder.isEmpty() ? QString() : QStringLiteral("  <servicedir>%1</servicedir>\n").arg(serviceFolder);
    // %1 is the folder the daemon makes its socket in.
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:dir=%1</listen>\n"
                          "%2"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n")
        .arg(folder, services)
        .toUtf8();
}

// `error` must point to a string: each failure writes to it.
bool PrivateDBus::start(QString* error)
{
    if (!folder_.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString configFile = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + configFile;
        return false;
    }
    // No service folder is given, so this bus has no servicedir line.
    file.write(config(folder_.path()));
    file.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // --print-address=1 writes the address to stdout, which the loop below reads; --nofork keeps
    // the daemon this QProcess's own child, so terminate() and kill() reach it.
    daemon_.setArguments({QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
        QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start();
    if (!daemon_.waitForStarted(testing::kLastGuardMs)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    // Waits until a whole line is buffered; each wait has its own guard, so output arriving in
    // pieces keeps it going. On failure the daemon keeps running until the destructor.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(testing::kLastGuardMs)) {
            *error = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
    }
    // trimmed() drops the line's newline.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave an empty address");
        return false;
    }
    return true;
}

} // namespace quillfern
