// The program as `cmake --install` lays it out: the program, its icon, its help and the application
// menu's entry, which the desktop's own validator accepts and which starts the installed program.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// Runs `program` with `arguments`; its exit code and what it printed.
std::pair<int, std::string> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {-1, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll()).toStdString()};
}

TEST(DesktopEntry, TheInstallPutsAValidEntryBesideTheProgramAndItsIcon)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    QTemporaryDir temporary;
    // A prefix the configuration never named, with a space in it.
    const QString prefix = temporary.filePath(QStringLiteral("my apps"));
    const auto [installed, installOutput] = run(QStringLiteral(QUILLFERN_CMAKE_COMMAND),
                                                {QStringLiteral("--install"), QStringLiteral(QUILLFERN_BUILD_DIR),
                                                 QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(installed, 0) << installOutput;

    const QDir root(prefix);
    const QString entry = root.filePath(QStringLiteral("share/applications/quillfern.desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry)) << installOutput;
    const auto [valid, validatorOutput] = run(validator, {entry});
    EXPECT_EQ(valid, 0) << validatorOutput;
    EXPECT_EQ(validatorOutput, "") << "no warning or hint either";

    QSettings values(entry, QSettings::IniFormat);
    values.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(values.value(QStringLiteral("Name")).toString(), QStringLiteral("Quillfern"));
    // The program where it was installed, whether or not that bin folder is on the PATH, and named
    // as the program names its windows.
    QFile text(entry);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"") + root.filePath(QStringLiteral("bin/quillfern")) + u'"'))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("bin/quillfern"))).isExecutable());
    EXPECT_EQ(values.value(QStringLiteral("StartupWMClass")).toString(), QStringLiteral("quillfern"));
    const QString icon = values.value(QStringLiteral("Icon")).toString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg"))))
        << icon.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("share/quillfern/help"))));
}

} // namespace
} // namespace quillfern
