// The program as `cmake --install` lays it out: the program, its icon, its help and the application
// menu's entry, which the desktop's own validator accepts and which starts the installed program.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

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

// The arguments of an entry's Exec value as a launcher reads them: first the string escapes of
// every value (\s \n \t \r \\), then the command line's quoting, where inside double quotes a
// backslash takes the next of " ` $ \ literally; %% is a literal %, anywhere. None for a value a
// launcher must refuse (an unclosed quote, a stray backslash, a field code, a reserved character
// outside quotes).
std::optional<QStringList> execArguments(const QString& value)
{
    QString text;
    for (qsizetype at = 0; at < value.size(); ++at) {
        if (value[at] != u'\\' || at + 1 == value.size()) {
            text += value[at];
            continue;
        }
        const QChar next = value[++at];
        const QString escapes = QStringLiteral("sntr\\");
        const QString meant = QStringLiteral(" \n\t\r\\");
        const qsizetype found = escapes.indexOf(next);
        if (found < 0)
            return std::nullopt;
        text += meant[found];
    }
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u' ') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            for (++at;; ++at) {
                if (at == text.size())
                    return std::nullopt;
                if (text[at] == u'"')
                    break;
                if (text[at] == u'\\') {
                    if (at + 1 == text.size() || !QStringLiteral("\"`$\\").contains(text[at + 1]))
                        return std::nullopt;
                    ++at;
                } else if (text[at] == u'%') {
                    if (at + 1 == text.size() || text[at + 1] != u'%')
                        return std::nullopt;
                    ++at;
                } else if (QStringLiteral("`$").contains(text[at])) {
                    return std::nullopt;
                }
                current += text[at];
            }
            continue;
        }
        if (c == u'%') {
            if (at + 1 == text.size() || text[at + 1] != u'%')
                return std::nullopt;
            ++at;
        } else if (QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c)) {
            return std::nullopt;
        }
        current += c;
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// The entry at `entry` passes the validator and its one Exec line starts `program`.
void expectEntryStarts(const QString& validator, const QString& entry, const QString& program)
{
    const auto [valid, validatorOutput] = run(validator, {entry});
    EXPECT_EQ(valid, 0) << validatorOutput;
    EXPECT_EQ(validatorOutput, "") << "no warning or hint either";
    QFile text(entry);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split(u'\n');
    const QStringList execLines = lines.filter(QRegularExpression(QStringLiteral("^Exec=")));
    ASSERT_EQ(execLines.size(), 1) << lines.join(u'\n').toStdString();
    const std::optional<QStringList> arguments = execArguments(execLines[0].mid(5));
    ASSERT_TRUE(arguments) << execLines[0].toStdString();
    EXPECT_EQ(*arguments, QStringList{program}) << execLines[0].toStdString();
}

// A prefix with characters the entry must escape installs an entry that names the program at that
// prefix, as a launcher reads it. Installed into a staging folder (DESTDIR), as packagers do.
TEST(DesktopEntry, APrefixOfQuotesDollarsAndBackslashesStillNamesTheProgram)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    QTemporaryDir staging;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), staging.filePath(QStringLiteral("stage")));
    const auto install = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUILLFERN_CMAKE_COMMAND), arguments);
        process.waitForFinished(120000);
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAll()).toStdString());
    };

    const QString prefix = QStringLiteral("/opt/a \"quoted\" $HOME `tick` 100%");
    const auto [installed, output] = install({QStringLiteral("--install"), QStringLiteral(QUILLFERN_BUILD_DIR),
                                              QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(installed, 0) << output;
    const QString program = prefix + QStringLiteral("/bin/quillfern");
    expectEntryStarts(validator, staging.filePath(QStringLiteral("stage")) + prefix + QStringLiteral("/share/applications/quillfern.desktop"),
                      program);
    // The program the launcher would start is where the install put it.
    EXPECT_TRUE(QFileInfo(staging.filePath(QStringLiteral("stage")) + program).isExecutable());

    // CMake itself installs nothing under a folder whose name holds a backslash; the entry it would
    // install is written first, and is checked as written.
    const QString backslashed = QStringLiteral("/opt/back\\slash \"q\" $x");
    const QString staged = staging.filePath(QStringLiteral("quillfern.desktop"));
    install({QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + backslashed,
             QStringLiteral("-DQF_ENTRY_TEMPLATE=" QUILLFERN_SOURCE_DIR "/resources/application/quillfern.desktop"),
             QStringLiteral("-DQF_ENTRY_STAGED=") + staged, QStringLiteral("-P"),
             QStringLiteral(QUILLFERN_SOURCE_DIR "/cmake/InstallDesktopEntry.cmake")});
    ASSERT_TRUE(QFileInfo::exists(staged));
    expectEntryStarts(validator, staged, backslashed + QStringLiteral("/bin/quillfern"));
}

} // namespace
} // namespace quillfern
