// The folder labels of Settings > Screenshots and what they load: FolderNameLabel, FolderLineLabel
// and their SettingsFolderDisplay.

#include "app/FolderLineLabel.h"
#include "app/FolderNameLabel.h"
#include "app/SettingsFolderDisplay.h"
#include "app/SettingsLabel.h"
#include "platform/Localization.h"
#include "support/DeferredRunner.h"
#include "support/ManualMainLoop.h"
#include "support/SettingsHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// Each test gets a temporary parent folder holding "Shots" and "Other", a manual clock and main
// loop that the labels post their loads to, and a window whose vertical layout the labels are
// added to. Labels made with a raw new become children of the window through the layout, so the
// window's unique_ptr deletes them.
class FolderLabelFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // The application font is set before any label exists, so every label measures its text
        // with the harness's fixed font, and the width at which the long name is cut depends on
        // that font alone.
        QApplication::setFont(SettingsHarness::fixedFont());
        ASSERT_TRUE(QDir().mkpath(folderPath(QStringLiteral("Shots"))));
        ASSERT_TRUE(QDir().mkpath(folderPath(QStringLiteral("Other"))));
        window = std::make_unique<QWidget>();
        layout = new QVBoxLayout(window.get());
        window->resize(400, 120);
    }

    // QTemporaryDir removes the parent folder and every folder made in it when the fixture is
    // destroyed.
    QString folderPath(const QString& name) const { return parent.filePath(name); }
    QUrl folder(const QString& name) const { return QUrl::fromLocalFile(folderPath(name)); }
    // Processing Qt's events delivers the show events. Loads the labels post go to `loop`, not to
    // Qt's loop, so they run only at loop.runUntilIdle().
    void show()
    {
        window->show();
        QCoreApplication::processEvents();
    }

    // clock is declared before loop so it exists when loop{clock} is initialized, since members
    // are built in declaration order.
    QTemporaryDir parent;
    ManualClock clock;
    ManualMainLoop loop{clock};
    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
};

TEST_F(FolderLabelFixture, NameAndIconLoadOnTheTurnAfterTheLabelIsShown)
{
    // A folder given with a trailing slash: the last path component is "Shots" all the same.
    auto* label = new FolderNameLabel(loop, QUrl::fromLocalFile(folderPath(QStringLiteral("Shots")) + u'/'));
    layout->addWidget(label);
    loop.runUntilIdle();
    // The name and the symbol come from the URL alone, without touching the disk: running the loop
    // before the show has nothing to run.
    EXPECT_FALSE(label->display().name().has_value()) << "nothing loads before the label is shown";
    EXPECT_EQ(label->text(), QStringLiteral("Shots"));
    EXPECT_EQ(label->label()->symbol(), QStringLiteral("folder"));
    EXPECT_FALSE(label->label()->showsImage());

    show();
    EXPECT_FALSE(label->display().name().has_value()) << "not while the label is being shown";
    // Showing posts exactly one load to the manual loop instead of doing it while the show runs;
    // the next line runs it.
    EXPECT_EQ(loop.pendingPostCount(), 1);
    loop.runUntilIdle();
    EXPECT_EQ(label->display().name(), QStringLiteral("Shots"));
    EXPECT_EQ(label->text(), QStringLiteral("Shots"));
    // The file manager's icon at 16 by 16 when it gives one, else the folder symbol.
    EXPECT_EQ(label->label()->showsImage(), !label->display().icon().isNull());
    // Where no icon comes back, as can happen under a bare test display, only the symbol check
    // above applies.
    if (!label->display().icon().isNull()) {
        EXPECT_FALSE(label->display().icon().pixmap(16, 16).isNull());
    }
}

TEST_F(FolderLabelFixture, TheIconIsLookedUpOnAWorkerAndAFolderThatNeverAnswersKeepsTheSymbol)
{
    // A worker that never answers unless the test says so: a folder on a stopped server.
    DeferredRunner workers(loop);
    // The worker runner here holds each job until runNext or runAll, so the test decides when, and
    // whether, the disk lookup answers.
    SettingsFolderDisplay display(loop, SettingsFolderDisplay::Parts::nameAndIcon, nullptr, &workers);
    display.setFolder(folder(QStringLiteral("Shots")));
    display.noteShown();
    loop.runUntilIdle();
    EXPECT_EQ(display.name(), QStringLiteral("Shots"));
    // The name is filled in on the main loop, but the icon waits for the worker job, which has not
    // run.
    EXPECT_TRUE(display.icon().isNull()) << "nothing of the disk was asked on this thread";
    ASSERT_EQ(workers.pendingCount(), 1);

    // The answer for a folder given since is dropped; the current one's is taken.
    display.setFolder(folder(QStringLiteral("Other")));
    workers.runNext();
    loop.runUntilIdle();
    EXPECT_TRUE(display.icon().isNull());
    workers.runAll();
    loop.runUntilIdle();
    // Compared with iconOfKind(true) rather than with a fixed result, so the check holds whether
    // or not the platform gives a folder icon.
    EXPECT_EQ(display.icon().isNull(), SettingsFolderDisplay::iconOfKind(true).isNull());
}

TEST_F(FolderLabelFixture, AnotherFolderKeepsTheOldNameUntilItsOwnLoadsAndAnEarlierLookupIsDropped)
{
    auto* label = new FolderLineLabel(loop, folder(QStringLiteral("Shots")),
                                      [](const QString& name) { return QStringLiteral("Quillfern watches ") + name; });
    layout->addWidget(label);
    show();
    loop.runUntilIdle();
    EXPECT_EQ(label->text(), QStringLiteral("Quillfern watches Shots"));

    int changes = 0;
    QObject::connect(&label->display(), &SettingsFolderDisplay::changed, [&] { ++changes; });
    // Two folders are given before the loop runs, so the lookup for "/" is still pending when
    // "Other" replaces it.
    label->setFolder(QUrl::fromLocalFile(QStringLiteral("/")));
    label->setFolder(folder(QStringLiteral("Other")));
    EXPECT_EQ(label->text(), QStringLiteral("Quillfern watches Shots")) << "the loaded name stays until the next one";
    // The tool tip is the new folder's path at once, while the shown text waits for the load.
    EXPECT_EQ(label->toolTip(), folderPath(QStringLiteral("Other")));
    // The count is reset only after both setFolder calls, so it holds just the changes the loads
    // emit.
    changes = 0;
    loop.runUntilIdle();
    EXPECT_EQ(changes, 1) << "the lookup for the root was dropped";
    EXPECT_EQ(label->text(), QStringLiteral("Quillfern watches Other"));
}

TEST_F(FolderLabelFixture, TheRootIsNamedSlash)
{
    const QUrl root = QUrl::fromLocalFile(QStringLiteral("/"));
    // Unlike the trailing-slash case above, the root has no component left once the slash goes, so
    // its name is the slash itself.
    EXPECT_EQ(SettingsFolderDisplay::lastPathComponent(root), QStringLiteral("/"));
    EXPECT_EQ(SettingsFolderDisplay::displayName(root), QStringLiteral("/"));
}

TEST_F(FolderLabelFixture, NoFolderReadsNotSelectedAndLoadsNothing)
{
    auto* label = new FolderNameLabel(loop, std::nullopt);
    layout->addWidget(label);
    show();
    // With no folder there is nothing to look up, so showing posts no load at all.
    EXPECT_EQ(loop.pendingPostCount(), 0);
    EXPECT_EQ(label->text(), QStringLiteral("Not selected"));
    EXPECT_EQ(label->label()->textLabel()->foregroundRole(), QPalette::PlaceholderText);
    EXPECT_FALSE(label->label()->iconView()->isVisible());
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(FolderLabelFixture, ALongNameStaysOnOneLineCutInTheMiddle)
{
    const QString longName = QStringLiteral("Screenshots of the quarterly planning meeting and everything after it");
    ASSERT_TRUE(QDir().mkpath(folderPath(longName)));
    auto* label = new FolderNameLabel(loop, folder(longName));
    // A fixed width of 200 is far too narrow for the name, which forces the label to cut it.
    label->setFixedWidth(200);
    layout->addWidget(label);
    show();
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    const QString shown = label->label()->textLabel()->text();
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Scr")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("it")));
    // A bounding rectangle of one line's height shows the cut text did not wrap onto a second
    // line.
    EXPECT_EQ(label->label()->textLabel()->fontMetrics().boundingRect(shown).height(),
              label->label()->textLabel()->fontMetrics().height());
    EXPECT_EQ(label->toolTip(), folderPath(longName));
    EXPECT_EQ(label->accessibleDescription(), folderPath(longName));
    // Only the shown text is cut: the accessible name keeps the whole name, and the tool tip and
    // description keep the whole path.
    EXPECT_EQ(label->accessibleName(), longName);
}

TEST_F(FolderLabelFixture, FolderNamesShowAsTheyAre)
{
    struct Case {
        const char* name;
        const char* line;     // FolderLineLabel's sentence
        const char* single;   // FolderNameLabel, on one line
    };
    // Names with placeholders, markup, a line break and a right-to-left override character each
    // come out as the expected text, with nothing substituted or rendered. The row whose line is
    // null is skipped. Each case adds two more labels to the same layout and shows the window
    // again.
    const Case cases[] = {
        {"%1 and %@", "Quillfern watches %1 and %@", "%1 and %@"},
        {"<b>bold</b>x", nullptr, nullptr}, // holds a slash: not one folder
        {"<i>Shots", "Quillfern watches <i>Shots", "<i>Shots"},
        {"two\nlines", "Quillfern watches two\nlines", "two lines"},
        {"evil\u202Egnp.exe", "Quillfern watches evil[U+202E]gnp.exe", "evil[U+202E]gnp.exe"},
    };
    for (const Case& c : cases) {
        if (!c.line)
            continue;
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(QDir().mkpath(folderPath(name)));
        // The sentence fills its %@ with the folder's name once, so the "%1" and "%@" inside the
        // name itself stay as they are.
        auto* line = new FolderLineLabel(loop, folder(name), [](const QString& shown) {
            return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern watches %@"), {shown});
        });
        auto* single = new FolderNameLabel(loop, folder(name));
        layout->addWidget(line);
        layout->addWidget(single);
        show();
        loop.runUntilIdle();
        EXPECT_EQ(line->text(), QString::fromUtf8(c.line));
        EXPECT_EQ(line->label()->textLabel()->textFormat(), Qt::PlainText);
        // The one-line label's accessible name puts a space where the name has its line break,
        // while the sentence keeps the break.
        EXPECT_EQ(single->accessibleName(), QString::fromUtf8(c.single));
        EXPECT_EQ(single->label()->textLabel()->textFormat(), Qt::PlainText);
    }
}

TEST_F(FolderLabelFixture, AToolTipThatLooksLikeMarkupShowsItsText)
{
    ASSERT_TRUE(QDir().mkpath(folderPath(QStringLiteral("<b>Shots"))));
    // The label is never shown and the loop never runs, so the tool tip is set when the label is
    // made.
    auto* label = new FolderNameLabel(loop, folder(QStringLiteral("<b>Shots")));
    layout->addWidget(label);
    EXPECT_NE(label->toolTip(), folderPath(QStringLiteral("<b>Shots")));
    // Text in a tool tip that looks like markup would be rendered by Qt, so the path has to reach
    // it with its angle brackets written as entities.
    EXPECT_TRUE(label->toolTip().contains(QStringLiteral("&lt;b&gt;Shots")));
}

TEST_F(FolderLabelFixture, ALineIsOneElementForAScreenReaderAndTheNameLabelIsNot)
{
    auto* line = new FolderLineLabel(loop, folder(QStringLiteral("Shots")),
                                     [](const QString& name) { return QStringLiteral("Quillfern watches ") + name; });
    auto* single = new FolderNameLabel(loop, folder(QStringLiteral("Shots")));
    layout->addWidget(line);
    layout->addWidget(single);
    show();
    QAccessibleInterface* lineAccessible = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(lineAccessible, nullptr);
    // The sentence label exposes no children: a screen reader meets one element, named by the
    // sentence and described by the path.
    EXPECT_EQ(lineAccessible->childCount(), 0);
    EXPECT_EQ(lineAccessible->text(QAccessible::Name), QStringLiteral("Quillfern watches Shots"));
    EXPECT_EQ(lineAccessible->text(QAccessible::Description), folderPath(QStringLiteral("Shots")));
    QAccessibleInterface* singleAccessible = QAccessible::queryAccessibleInterface(single);
    ASSERT_NE(singleAccessible, nullptr);
    // The name label exposes its parts as children of its own.
    EXPECT_GT(singleAccessible->childCount(), 0);
}

} // namespace
} // namespace quillfern
