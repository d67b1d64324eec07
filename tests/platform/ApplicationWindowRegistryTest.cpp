/*
 * Tests the process-wide window registry and the activation policy. The registry is expected to
 * accept only top-level, framed windows that take focus, to drop a window when it is destroyed, to
 * report whether any registered window is visible or minimised, and to name the visible one
 * activated last. Registration can also happen on first show, with the window brought forward on
 * the next turn of a manual main loop; RecordingActivation captures the policy switches and
 * activations. Because the registry is shared, each test lets its windows die so the next starts
 * empty. The loan tests check that repaying gives back only a raise the loan made.
 */
#include "platform/ActivationPolicy.h"
#include "platform/ApplicationWindowRegistry.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/RecordingActivation.h"

#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {
namespace {

TEST(ApplicationWindowRegistry, RegistersFramedWindowsThatTakeFocus)
{
    // Parent for the last case, so that widget is a child and not a window.
    QWidget parent;
    struct Case {
        const char* name;
        std::unique_ptr<QWidget> window;
        bool registered;
    };
    Case cases[] = {
        {"a window", std::make_unique<QWidget>(), true},
        {"a dialog", std::make_unique<QDialog>(), true},
        {"a frameless window", std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint), false},
        {"a tool panel", std::make_unique<QWidget>(nullptr, Qt::Tool), false},
        {"a window that takes no focus", std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus), false},
        {"a popup", std::make_unique<QWidget>(nullptr, Qt::Popup), false},
        {"a widget inside a window", std::make_unique<QWidget>(&parent), false},
    };
    for (Case& c : cases) {
        // add returns whether the widget was accepted, and the registry holds it exactly when it
        // was.
        EXPECT_EQ(applicationWindowRegistry().add(c.window.get()), c.registered) << c.name;
        EXPECT_EQ(applicationWindowRegistry().windows().contains(c.window.get()), c.registered) << c.name;
    }
    EXPECT_FALSE(applicationWindowRegistry().add(nullptr));
    // Registering twice keeps one entry.
    EXPECT_TRUE(applicationWindowRegistry().add(cases[0].window.get()));
    EXPECT_EQ(applicationWindowRegistry().windows().count(cases[0].window.get()), 1);
}

TEST(ApplicationWindowRegistry, AWindowCountsWhileVisibleOrMinimised)
{
    // Windows from earlier tests remove themselves on destruction; a leftover would make every
    // check below meaningless.
    ASSERT_TRUE(applicationWindowRegistry().windows().isEmpty()) << "a window of another test is still alive";
    EXPECT_FALSE(hasVisibleApplicationWindow());

    auto inbox = std::make_unique<QWidget>();
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    applicationWindowRegistry().add(inbox.get());
    applicationWindowRegistry().add(&panel);
    panel.show();
    // The panel was refused when added, so showing it does not count.
    EXPECT_FALSE(hasVisibleApplicationWindow()) << "a floating panel is no application window";

    inbox->show();
    EXPECT_TRUE(hasVisibleApplicationWindow());
    // A minimised window still counts; only hiding it stops that.
    inbox->showMinimized();
    ASSERT_TRUE(inbox->isMinimized());
    EXPECT_TRUE(hasVisibleApplicationWindow());
    inbox->hide();
    EXPECT_FALSE(hasVisibleApplicationWindow());
    inbox->show();
    // A window that is destroyed leaves by itself.
    inbox.reset();
    EXPECT_FALSE(hasVisibleApplicationWindow());
    EXPECT_TRUE(applicationWindowRegistry().windows().isEmpty());
}

TEST(ApplicationWindowRegistry, AWindowRegistersWhenFirstShownAndComesForwardOnTheNextTurn)
{
    ManualClock clock;
    ManualMainLoop loop(clock);
    RecordingActivation activation;
    struct Case {
        const char* name;
        Qt::WindowFlags flags;
        bool closedBeforeTheTurn;
        bool registered;
        QStringList calls;
    };
    // A normal window is expected to switch the policy to regular and then activate the window
    // named "shown"; one closed before the turn stays registered but brings nothing forward.
    const Case cases[] = {
        {"a window", Qt::Window, false, true, {"regular", "activate shown"}},
        {"a window closed at once", Qt::Window, true, true, {}},
        {"a tool panel", Qt::Tool, false, false, {}},
        {"a window that takes no focus", Qt::Window | Qt::WindowDoesNotAcceptFocus, false, false, {}},
        {"a frameless window", Qt::Window | Qt::FramelessWindowHint, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activation.calls.clear();
        QWidget window(nullptr, c.flags);
        window.setObjectName(QStringLiteral("shown"));
        // Registration waits for the first show; the loop supplies the later turn.
        ApplicationWindowRegistration::attach(&window, loop);
        EXPECT_FALSE(applicationWindowRegistry().contains(&window)) << "not before it is shown";
        window.show();
        EXPECT_EQ(applicationWindowRegistry().contains(&window), c.registered);
        EXPECT_TRUE(activation.calls.isEmpty()) << "nothing before the next turn";
        if (c.closedBeforeTheTurn)
            window.close();
        loop.runUntilIdle();
        EXPECT_EQ(activation.calls, c.calls);

        // Shown again, it is already known: nothing more comes forward by itself.
        activation.calls.clear();
        // A second show of a known window brings nothing forward by itself.
        window.hide();
        window.show();
        loop.runUntilIdle();
        EXPECT_TRUE(activation.calls.isEmpty());
    }
    // A window destroyed before the turn is skipped.
    auto gone = std::make_unique<QWidget>();
    ApplicationWindowRegistration::attach(gone.get(), loop);
    gone->show();
    // Destroyed after show but before the turn.
    gone.reset();
    activation.calls.clear();
    loop.runUntilIdle();
    EXPECT_TRUE(activation.calls.isEmpty());
}

TEST(ApplicationWindowRegistry, TheFrontWindowIsTheVisibleOneUsedLast)
{
    QWidget inbox;
    QWidget about;
    applicationWindowRegistry().add(&inbox);
    applicationWindowRegistry().add(&about);
    EXPECT_EQ(applicationWindowRegistry().frontWindow(), nullptr) << "none is on screen";
    inbox.show();
    about.show();
    // Neither window has been activated yet, and the later one, about, is expected in front.
    EXPECT_EQ(applicationWindowRegistry().frontWindow(), &about);
    applicationWindowRegistry().noteActivated(&inbox);
    EXPECT_EQ(applicationWindowRegistry().frontWindow(), &inbox);
    inbox.hide();
    // A hidden window is passed over even if it was activated last.
    EXPECT_EQ(applicationWindowRegistry().frontWindow(), &about);
    QWidget stranger;
    applicationWindowRegistry().noteActivated(&stranger);
    // Activating an unknown window does not register it.
    EXPECT_FALSE(applicationWindowRegistry().contains(&stranger));
}

TEST(ActivationPolicy, StartsAsAnAccessoryAndKeepsWhatIsSet)
{
    EXPECT_EQ(activationPolicy(), ActivationPolicy::accessory);
    setActivationPolicy(ActivationPolicy::regular);
    EXPECT_EQ(activationPolicy(), ActivationPolicy::regular);
    setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(activationPolicy(), ActivationPolicy::accessory);
}

// A loan raises the policy from accessory to regular, and repay gives it back. Raising twice still
// needs only one repay; if the policy was already regular, raised() stays false and nothing is
// given back. A window on screen at repay keeps the policy regular.
TEST(ActivationPolicy, ALoanGivesBackOnlyWhatItRaised)
{
    struct Case {
        const char* name;
        ActivationPolicy before;
        int raises;
        bool windowVisibleAtRepay;
        bool raised;
        ActivationPolicy after;
    };
    const Case cases[] = {
        {"raised from accessory, nothing on screen", ActivationPolicy::accessory, 1, false, true, ActivationPolicy::accessory},
        {"raised from accessory, a window on screen", ActivationPolicy::accessory, 1, true, true, ActivationPolicy::regular},
        {"raised twice, repaid once", ActivationPolicy::accessory, 2, false, true, ActivationPolicy::accessory},
        {"regular already", ActivationPolicy::regular, 1, false, false, ActivationPolicy::regular},
        {"repaid without a raise", ActivationPolicy::accessory, 0, false, false, ActivationPolicy::accessory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingActivation activation;
        // Sets the starting policy on the recording stub before the loan is made.
        activation.current = c.before;
        ActivationPolicyLoan loan;
        for (int i = 0; i < c.raises; ++i)
            loan.raise();
        EXPECT_EQ(loan.raised(), c.raised);
        QWidget window;
        // Only this case shows a registered window, so only it keeps the policy regular.
        if (c.windowVisibleAtRepay) {
            applicationWindowRegistry().add(&window);
            window.show();
        }
        activation.calls.clear();
        loan.repay();
        EXPECT_FALSE(loan.raised());
        EXPECT_EQ(activation.current, c.after);
        // A second repay never switches anything.
        activation.calls.clear();
        loan.repay();
        EXPECT_TRUE(activation.calls.isEmpty());
    }
}

} // namespace
} // namespace quillfern
