/*
 * Manages a freedesktop autostart entry that starts the program at login. registerItem writes a
 * desktop file whose Exec line quotes the executable path and appends kLoginItemLaunchArgument.
 * status reads the file back and compares its Exec, Hidden and X-GNOME-Autostart-enabled keys with
 * what it would write, and unregister unlinks the file. The executable path comes from an injected
 * function, which by default prefers a running copy that sits in an installed layout. Failures
 * throw LoginItemError with a localized message that carries the system's reason.
 */
#include "services/LiveLoginItemService.h"

#include "platform/FileSystemError.h"
#include "platform/Localization.h"
#include "platform/WholeFileWrite.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace quillfern {

namespace {

// `exec` stays empty when the group has no Exec key, and an empty value never equals the expected
// Exec line.
struct EntryLines {
    std::optional<QString> exec;
    bool hidden = false;
    bool disabled = false;
};

// Reads the keys of the [Desktop Entry] group that decide whether the entry starts us.
EntryLines readEntry(const QByteArray& content)
{
    EntryLines lines;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Only keys inside [Desktop Entry] count, and any other group header ends it. When a
            // key repeats, the later line wins.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        // A result of -1 (no '=') or 0 (empty key) skips the line.
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Exec")
            lines.exec = QString::fromUtf8(value);
        else if (key == "Hidden")
            lines.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            lines.disabled = value == "false";
    }
    return lines;
}

LoginItemError errorOfFile(const char* key, const QString& detail)
{
    return LoginItemError{localized(key, {detail})};
}

} // namespace

LiveLoginItemService::LiveLoginItemService()
    : LiveLoginItemService([] { return preferInstalled(QByteArrayLiteral(QUILLFERN_INSTALLED_PROGRAM), currentExecutablePath()); },
                           defaultEntryPath())
{
}

// The running program wins when it is <prefix>/bin/<name> and <prefix>/share/quillfern/help is a
// folder, as in /opt/q/bin/quillfern. Otherwise the installed path is used if it is an executable
// regular file, and failing that the running path, which may be empty.
std::optional<QByteArray> LiveLoginItemService::preferInstalled(const QByteArray& installedPath,
                                                                std::optional<QByteArray> running)
{
    if (running) {
        const QFileInfo program(QFile::decodeName(*running));
        QDir prefix = program.dir();
        if (prefix.dirName() == QLatin1String("bin") && prefix.cdUp()
            && QFileInfo(prefix.filePath(QStringLiteral("share/quillfern/help"))).isDir())
            return running;
    }
    struct stat status {};
    if (!installedPath.isEmpty() && ::stat(installedPath.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && ::access(installedPath.constData(), X_OK) == 0)
        return installedPath;
    return running;
}

LiveLoginItemService::LiveLoginItemService(ExecutablePath executablePath, QString entryPath)
    : executablePath_(std::move(executablePath))
    , entryPath_(std::move(entryPath))
{
}

QString LiveLoginItemService::defaultEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/quillfern.desktop");
}

std::optional<QByteArray> LiveLoginItemService::currentExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminating NUL and truncates silently, so a result that fills the buffer
    // may be cut short and is refused.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    QByteArray path(buffer, length);
    // A replaced or deleted executable reads as "<path> (deleted)".
    if (::access(path.constData(), X_OK) != 0)
        return std::nullopt;
    return path;
}

std::optional<QString> LiveLoginItemService::execValue(const QByteArray& executable)
{
    if (executable.isEmpty())
        return std::nullopt;
    // A control byte such as a newline would break the one-line key=value format of the entry, so
    // such a path is refused.
    for (const char c : executable) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(executable);
    if (decoder.hasError())
        return std::nullopt;

    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return quoted + QStringLiteral(" ") + QString::fromLatin1(kLoginItemLaunchArgument);
}

LoginItemService::Status LiveLoginItemService::status() const
{
    // An empty function counts as having no executable and gives notFound.
    const auto executable = executablePath_ ? executablePath_() : std::nullopt;
    if (!executable)
        return Status::notFound;
    const auto expected = execValue(*executable);
    QFile file(entryPath_);
    // A missing or unreadable entry reads as notRegistered.
    if (!expected || !file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    // At most 1 MiB is read, and anything past that is ignored.
    const EntryLines lines = readEntry(file.read(1024 * 1024));
    // The entry counts only if Exec matches exactly what registerItem would write now, so an entry
    // for a program that has since moved reads as notRegistered.
    if (lines.exec == *expected && !lines.hidden && !lines.disabled)
        return Status::enabled;
    return Status::notRegistered;
}

void LiveLoginItemService::registerItem()
{
    const auto executable = executablePath_ ? executablePath_() : std::nullopt;
    if (!executable) {
        //: Shown in Settings when Launch at Login can't be turned on because Quillfern can't tell where its own program file is.
        throw LoginItemError{localized(QT_TRANSLATE_NOOP("Quillfern",
                                                         "Quillfern can’t find its own program file. Reinstall Quillfern, then try again."))};
    }
    const auto exec = execValue(*executable);
    if (!exec) {
        //: Shown in Settings when Launch at Login can't be turned on because the path of Quillfern's program file holds control characters or invalid text.
        throw LoginItemError{localized(QT_TRANSLATE_NOOP(
            "Quillfern",
            "Quillfern can’t open at login from a folder whose name contains control characters or invalid text. Move Quillfern to another folder, then try again."))};
    }
    // The whole file is replaced, which drops any Hidden or disabled lines and so turns a hidden
    // entry back on.
    const QByteArray content = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Quillfern\n"
                               "Exec="
        + exec->toUtf8() + "\n";

    std::optional<FileSystemError> failure;
    // mkpath reports only a bool, so errno is cleared first to avoid reporting a stale value. EIO
    // is used when the failing call set no errno.
    errno = 0;
    if (!QDir().mkpath(QFileInfo(entryPath_).absolutePath())) {
        failure = FileSystemError{errno != 0 ? errno : EIO, entryPath_};
    } else {
        try {
            writeWholeFile(entryPath_, content);
        } catch (const FileSystemError& error) {
            failure = error;
        }
    }
    if (failure) {
        //: Shown in Settings when Launch at Login can't be turned on. %@ is the system's reason, such as "Permission denied".
        throw errorOfFile(QT_TRANSLATE_NOOP("Quillfern",
                                            "Quillfern couldn’t save its login item: %@. Check that your autostart folder can be changed, then try again."),
                          failure->reason());
    }
}

void LiveLoginItemService::unregister()
{
    const QByteArray path = QFile::encodeName(entryPath_);
    // ENOENT counts as success, so unregistering with no entry, or a second time, does not throw.
    if (::unlink(path.constData()) == 0 || errno == ENOENT)
        return;
    const QString reason = FileSystemError{errno, entryPath_}.reason();
    //: Shown in Settings when Launch at Login can't be turned off. %@ is the system's reason, such as "Permission denied".
    throw errorOfFile(QT_TRANSLATE_NOOP("Quillfern",
                                        "Quillfern couldn’t remove its login item: %@. Remove quillfern.desktop from your autostart folder, then try again."),
                      reason);
}

void LiveLoginItemService::openSystemSettings()
{
    const QString folder = QFileInfo(entryPath_).absolutePath();
    // The autostart folder is created first so there is a folder to open. mkpath's result is
    // ignored, and the folder is handed to the desktop's handler for local folders.
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace quillfern
