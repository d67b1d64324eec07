#include "platform/ActivationPolicy.h"
#include "platform/ApplicationWindowRegistry.h"

#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {
namespace {

TEST(ApplicationWindowRegistry, RegistersFramedWindowsThatTakeFocus)
{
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
    ASSERT_TRUE(applicationWindowRegistry().windows().isEmpty()) << "a window of another test is still alive";
    EXPECT_FALSE(hasVisibleApplicationWindow());

    auto inbox = std::make_unique<QWidget>();
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    applicationWindowRegistry().add(inbox.get());
    applicationWindowRegistry().add(&panel);
    panel.show();
    EXPECT_FALSE(hasVisibleApplicationWindow()) << "a floating panel is no application window";

    inbox->show();
    EXPECT_TRUE(hasVisibleApplicationWindow());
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

TEST(ActivationPolicy, StartsAsAnAccessoryAndKeepsWhatIsSet)
{
    EXPECT_EQ(activationPolicy(), ActivationPolicy::accessory);
    setActivationPolicy(ActivationPolicy::regular);
    EXPECT_EQ(activationPolicy(), ActivationPolicy::regular);
    setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(activationPolicy(), ActivationPolicy::accessory);
}

} // namespace
} // namespace quillfern
