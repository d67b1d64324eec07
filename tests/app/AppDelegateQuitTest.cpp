#include "app/PendingConnections.h"
#include "app/QuitConfirmation.h"
#include "app/ShellCommands.h"
#include "app/SystemQuitSources.h"
#include "platform/TerminationSignals.h"
#include "records/RecordJournal.h"
#include "support/Artifacts.h"
#include "support/FileSizeLimit.h"
#include "support/RecordBuilder.h"
#include "support/ShellHarness.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace quillfern {
namespace {

using testing::RecordBuilder;
using testing::ShellHarness;

// `count` pending records, all of them queued for the popup, beside the test's other records; those
// of an earlier call beyond `count` are gone (decided).
void wait(ShellHarness& shell, int count)
{
    // Ids of their own, apart from the other records' small numbers.
    constexpr unsigned kFirstWaitingID = 1001;
    constexpr unsigned kWaitingIDs = 100;
    std::vector<QUuid> queue;
    std::vector<ScreenshotItem> items;
    for (const ScreenshotItem& item : shell.models.model->items()) {
        bool waiting = false;
        for (unsigned i = 0; i < kWaitingIDs && !waiting; ++i)
            waiting = item.id == RecordBuilder::uuid(kFirstWaitingID + i);
        if (!waiting)
            items.push_back(item);
    }
    for (int i = 0; i < count; ++i) {
        queue.push_back(RecordBuilder::uuid(kFirstWaitingID + static_cast<unsigned>(i)));
        items.push_back(RecordBuilder().id(queue.back()).path(QStringLiteral("/s/Waiting %1.png").arg(i)));
    }
    shell.models.model->setItems(std::move(items));
    shell.models.model->setPromptQueue(queue);
}

enum class Answer { quit, cancel, returnKey, escapeKey };

void answer(QuitConfirmation& confirmation, Answer given)
{
    switch (given) {
    case Answer::quit:
        confirmation.quitButton()->click();
        break;
    case Answer::cancel:
        confirmation.cancelButton()->click();
        break;
    case Answer::returnKey:
        QTest::keyClick(&confirmation, Qt::Key_Return);
        break;
    case Answer::escapeKey:
        QTest::keyClick(&confirmation, Qt::Key_Escape);
        break;
    }
}

TEST(AppDelegateQuit, AsksOnlyWhileScreenshotsWaitAndGoesOnFromTheAnswer)
{
    struct Case {
        const char* name;
        int waiting;
        bool inboxOpen;
        Answer given;
        bool asks;
        bool quits;
        bool installing;
    };
    const Case cases[] = {
        {"nothing waits", 0, false, Answer::cancel, false, true, false},
        {"nothing waits, Inbox open", 0, true, Answer::cancel, false, true, false},
        {"three wait, quit", 3, false, Answer::quit, true, true, false},
        {"three wait, cancel", 3, false, Answer::cancel, true, false, false},
        {"three wait, Return", 3, false, Answer::returnKey, true, false, false},
        {"three wait, Escape", 3, false, Answer::escapeKey, true, false, false},
        {"three wait, Inbox open, Return", 3, true, Answer::returnKey, true, false, false},
        {"three wait, Inbox open, quit", 3, true, Answer::quit, true, true, false},
        // While an update installs, quitting does not wait for an answer: the installer needs the program gone.
        {"three wait, an update installing", 3, false, Answer::cancel, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        shell.make();
        shell.models.start();
        if (c.inboxOpen) {
            shell.app->commands().openInbox();
            shell.models.settle();
        }
        wait(shell, c.waiting);
        if (c.installing) {
            shell.updater.start();
            shell.components.made->delegate.updaterWillRelaunchApplication();
        }
        const ActivationPolicy before = shell.activation.current;
        EXPECT_EQ(before, c.inboxOpen ? ActivationPolicy::regular : ActivationPolicy::accessory);
        shell.activation.calls.clear();

        const auto reply = shell.delegate().applicationShouldTerminate();
        QuitConfirmation* confirmation = shell.delegate().quitConfirmation();
        EXPECT_EQ(confirmation != nullptr, c.asks);
        EXPECT_EQ(reply, c.asks ? QuillfernAppDelegate::TerminateReply::asking : QuillfernAppDelegate::TerminateReply::now);
        if (confirmation) {
            EXPECT_TRUE(confirmation->isVisible());
            EXPECT_EQ(shell.activation.current, ActivationPolicy::regular) << "the program is regular while it asks";
            EXPECT_TRUE(confirmation->informativeText().startsWith(QStringLiteral("3 ")))
                << confirmation->informativeText().toStdString();
            EXPECT_EQ(confirmation->text(), QStringLiteral("Quit Quillfern?"));
            EXPECT_EQ(shell.quitCount, 0);
            answer(*confirmation, c.given);
            EXPECT_EQ(shell.delegate().quitConfirmation(), nullptr);
        }
        EXPECT_EQ(shell.quitCount, c.quits ? 1 : 0);
        EXPECT_EQ(shell.delegate().isQuitting(), c.quits);
        if (!c.quits) {
            EXPECT_EQ(shell.activation.current, before) << "after Cancel the program is as it was";
        }
    }
}

TEST(AppDelegateQuit, TheQuestionSaysHowManyWaitInTheirNumber)
{
    for (const auto& [count, start] : {std::pair{1, "1 screenshot is"}, std::pair{3, "3 screenshots are"}}) {
        QuitConfirmation confirmation(count);
        EXPECT_TRUE(confirmation.informativeText().startsWith(QString::fromUtf8(start)))
            << confirmation.informativeText().toStdString();
        EXPECT_EQ(static_cast<QAbstractButton*>(confirmation.defaultButton()), confirmation.cancelButton());
        EXPECT_EQ(confirmation.escapeButton(), confirmation.cancelButton());
    }
}

TEST(AppDelegateQuit, AnotherRequestRaisesTheOpenQuestionAndAQuitInProgressTakesNoMore)
{
    ShellHarness shell;
    shell.make();
    shell.models.start();
    wait(shell, 2);
    shell.delegate().applicationShouldTerminate();
    QPointer<QuitConfirmation> first = shell.delegate().quitConfirmation();
    ASSERT_TRUE(first);
    shell.activation.calls.clear();

    EXPECT_EQ(shell.delegate().applicationShouldTerminate(), QuillfernAppDelegate::TerminateReply::asking);
    EXPECT_EQ(shell.delegate().quitConfirmation(), first.data()) << "no second question";
    EXPECT_EQ(shell.activation.calls, QStringList{QStringLiteral("activate ") + first->objectName()});

    testing::saveArtifact(first->grab().toImage(), QStringLiteral("app"), QStringLiteral("quit-confirmation"));
    first->quitButton()->click();
    EXPECT_EQ(shell.quitCount, 1);
    EXPECT_EQ(shell.delegate().applicationShouldTerminate(), QuillfernAppDelegate::TerminateReply::alreadyQuitting);
    EXPECT_EQ(shell.quitCount, 1);
}

// The question is about the screenshots still waiting: it counts them as they are decided while it
// stands, and once none waits (the countdown decided the last) it closes and the quit goes on, as
// it would have without a question.
TEST(AppDelegateQuit, TheQuestionFollowsTheWaitingScreenshotsAndGoesWhenNoneWaits)
{
    ShellHarness shell;
    shell.make();
    shell.models.start();
    wait(shell, 2);
    shell.delegate().applicationShouldTerminate();
    QPointer<QuitConfirmation> question = shell.delegate().quitConfirmation();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->informativeText().startsWith(QStringLiteral("2 screenshots are")));

    wait(shell, 1);
    EXPECT_TRUE(question->informativeText().startsWith(QStringLiteral("1 screenshot is")))
        << question->informativeText().toStdString();
    EXPECT_EQ(shell.quitCount, 0);

    wait(shell, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(question && question->isVisible()) << "nothing left to ask";
    EXPECT_FALSE(shell.delegate().quitConfirmation());
    EXPECT_EQ(shell.quitCount, 1);
}

// The question counts what the next start offers again: the queued screenshots and those dismissed
// from the popup, not the unreachable or decided ones.
TEST(AppDelegateQuit, TheQuestionCountsWhatTheNextStartOffers)
{
    ShellHarness shell;
    shell.make();
    shell.models.start();
    const ScreenshotItem queued1 = RecordBuilder().id(RecordBuilder::uuid(1)).path(QStringLiteral("/s/One.png"));
    const ScreenshotItem queued2 = RecordBuilder().id(RecordBuilder::uuid(2)).path(QStringLiteral("/s/Two.png"));
    const ScreenshotItem dismissed = RecordBuilder().id(RecordBuilder::uuid(3)).path(QStringLiteral("/s/Three.png"));
    const ScreenshotItem away = RecordBuilder().id(RecordBuilder::uuid(4)).path(QStringLiteral("/s/Four.png"));
    const ScreenshotItem kept =
        RecordBuilder().id(RecordBuilder::uuid(5)).path(QStringLiteral("/s/Five.png")).state(ScreenshotItem::State::permanent);
    AppModel& model = *shell.models.model;
    model.setItems({queued1, queued2, dismissed, away, kept});
    model.setUnavailableItemIDs({away.id});
    model.setPromptQueue({queued1.id, queued2.id});
    EXPECT_EQ(model.waitingAtNextStartCount(), 3);

    shell.delegate().applicationShouldTerminate();
    QPointer<QuitConfirmation> question = shell.delegate().quitConfirmation();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->informativeText().startsWith(QStringLiteral("3 screenshots are"))) << question->informativeText().toStdString();
    testing::saveArtifact(question->grab().toImage(), QStringLiteral("app"), QStringLiteral("quit-counts-dismissed"));

    // The dismissed one decided in the Inbox meanwhile: two come back.
    model.setItems({queued1, queued2, away, kept});
    EXPECT_TRUE(question->informativeText().startsWith(QStringLiteral("2 screenshots are"))) << question->informativeText().toStdString();
    question->cancelButton()->click();
}

TEST(AppDelegateQuit, TheSystemQuitsWithoutAsking)
{
    struct Case {
        SystemQuitReason reason;
        bool closesTheQuestion;
    };
    const Case cases[] = {
        {SystemQuitReason::terminationSignal, true},
        {SystemQuitReason::sessionEnding, true},
        {SystemQuitReason::powerOff, true},
        // The display took the question's window with it: nothing is asked of a display that is gone.
        {SystemQuitReason::displayClosed, false},
    };
    for (const auto& [reason, closesTheQuestion] : cases) {
        SCOPED_TRACE(static_cast<int>(reason));
        ShellHarness shell;
        shell.make();
        shell.models.start();
        wait(shell, 3);
        EXPECT_EQ(shell.delegate().applicationShouldTerminate(reason), QuillfernAppDelegate::TerminateReply::now);
        EXPECT_EQ(shell.quitCount, 1);

        // A question already open goes with the program.
        ShellHarness asked;
        asked.make();
        asked.models.start();
        wait(asked, 3);
        asked.delegate().applicationShouldTerminate();
        QPointer<QuitConfirmation> confirmation = asked.delegate().quitConfirmation();
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(asked.delegate().applicationShouldTerminate(reason), QuillfernAppDelegate::TerminateReply::now);
        EXPECT_EQ(asked.quitCount, 1);
        EXPECT_EQ(confirmation && confirmation->isVisible(), !closesTheQuestion);
    }
}

TEST(SystemQuitSources, TheComputerPoweringOffIsASystemQuit)
{
    ShellHarness shell;
    TerminationSignals terminationSignals;
    SystemQuitSources sources(terminationSignals, shell.models.events);
    QSignalSpy requested(&sources, &SystemQuitSources::quitRequested);
    emit shell.models.events.systemWillPowerOff();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.front().front().value<SystemQuitReason>(), SystemQuitReason::powerOff);
}

// A record waiting in the coalesced save, written by the way the program ends.
class PendingSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.make();
        shell.models.start();
        shell.models.model->setItems({RecordBuilder().id(RecordBuilder::uuid(42)).path(shell.models.records.folder() + "/a.png")});
        shell.models.model->scheduleSave();
        ASSERT_TRUE(shell.models.model->saveTask().has_value());
        ASSERT_FALSE(onDisk().contains(id()));
    }

    QByteArray recordFile() const
    {
        QFile file(shell.models.recordPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What the next start reads: the record file and the journal of what a quit wrote beside it.
    QByteArray onDisk() const
    {
        QFile journal(RecordJournal(shell.models.recordPath).path());
        return recordFile() + (journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray());
    }
    // As the record file and the journal spell ids.
    static QByteArray id() { return RecordBuilder::uuid(42).toString(QUuid::WithoutBraces).toUpper().toUtf8(); }

    ShellHarness shell;
};

TEST_F(PendingSave, ReachesTheDiskThroughCtrlQ)
{
    shell.app->commands().openAbout();
    QWidget* about = shell.window(ApplicationWindow::about);
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shell.quitCount, 1);
    EXPECT_TRUE(onDisk().contains(id()));
    EXPECT_FALSE(shell.models.model->saveTask().has_value());
    // Qt's own end of the loop runs the same step again: nothing more to write.
    shell.delegate().applicationWillTerminate();
}

// The session manager's checkpoint, through Qt's own session signal: the records are written and the
// open quit question goes, but the program runs on (a logout that another program cancels, or a save
// of the session, must not end it).
TEST_F(PendingSave, ReachesTheDiskAtASessionCheckpointWhichDoesNotQuit)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QSessionManager* manager = application ? application->findChild<QSessionManager*>() : nullptr;
    if (!manager)
        GTEST_SKIP() << "this Qt has no session manager object";
    TerminationSignals terminationSignals;
    SystemQuitSources sources(terminationSignals, shell.models.events);
    QObject::connect(&sources, &SystemQuitSources::quitRequested, &shell.delegate(),
                     [this](SystemQuitReason reason) { shell.delegate().applicationShouldTerminate(reason); });
    QObject::connect(&sources, &SystemQuitSources::sessionSaveRequested, &shell.delegate(),
                     &QuillfernAppDelegate::sessionWillSave);
    QSignalSpy quitRequests(&sources, &SystemQuitSources::quitRequested);
    wait(shell, 3);
    ASSERT_EQ(shell.delegate().applicationShouldTerminate(), QuillfernAppDelegate::TerminateReply::asking);
    QPointer<QuitConfirmation> question = shell.delegate().quitConfirmation();
    ASSERT_TRUE(question);

    emit application->commitDataRequest(*manager);
    EXPECT_EQ(quitRequests.count(), 0);
    EXPECT_EQ(shell.quitCount, 0);
    EXPECT_FALSE(question && question->isVisible()) << "the question was put away";
    EXPECT_EQ(shell.delegate().quitConfirmation(), nullptr);
    EXPECT_TRUE(onDisk().contains(id()));
    // The person can still quit afterwards, and is asked again.
    EXPECT_EQ(shell.delegate().applicationShouldTerminate(), QuillfernAppDelegate::TerminateReply::asking);
}

TEST_F(PendingSave, ReachesTheDiskThroughSigterm)
{
    ASSERT_TRUE(TerminationSignals::installHandlers());
    TerminationSignals terminationSignals;
    SystemQuitSources sources(terminationSignals, shell.models.events);
    QObject::connect(&sources, &SystemQuitSources::quitRequested, &shell.delegate(),
                     [this](SystemQuitReason reason) { shell.delegate().applicationShouldTerminate(reason); });
    QSignalSpy requested(&sources, &SystemQuitSources::quitRequested);
    std::raise(SIGTERM);
    ASSERT_TRUE(requested.wait(5000));
    TerminationSignals::restoreDefaultHandlers();
    EXPECT_EQ(requested.front().front().value<SystemQuitReason>(), SystemQuitReason::terminationSignal);
    EXPECT_EQ(shell.quitCount, 1);
    EXPECT_TRUE(onDisk().contains(id()));
}

// A disk that takes neither the record file nor the few bytes of its journal: the quit says so,
// and the process's exit status with it (main reads this).
TEST_F(PendingSave, AQuitThatCouldKeepNothingSaysSoForTheExitStatus)
{
    EXPECT_FALSE(shell.delegate().lostChangesAtQuit());
    {
        const FileSizeLimit full(rlim_t(10));
        shell.delegate().applicationWillTerminate();
    }
    EXPECT_TRUE(shell.delegate().lostChangesAtQuit());
    EXPECT_FALSE(onDisk().contains(id()));
}

} // namespace
} // namespace quillfern
