/*
 * Checks the screenshot deletion alert shown by confirmScreenshotDeletion: Asked opens it with a
 * fake window system and records what its callback reports, and the fixture starts and ends each
 * test as an accessory program. Only the Delete button, clicked or given Return while focused,
 * confirms; Return, Escape and Cancel decline. The program turns regular while the alert asks and
 * goes back to accessory afterwards, unless a registered window is open or it was already regular.
 */
#include "popup/ScreenshotDeletionAlert.h"
#include "platform/ActivationPolicy.h"
#include "platform/ApplicationWindowRegistry.h"
#include "support/Artifacts.h"
#include "support/FakeWindowSystem.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// The question as the popup asks it, answered with a key or a click.
struct Asked {
    // Stays empty until the callback runs, which shows the alert does not block waiting for an
    // answer.
    std::optional<bool> answer;
    std::optional<bool> deletes;
    ScreenshotDeletionAlert* alert = nullptr;
    FakeWindowSystem windows;

    explicit Asked(const QString& fileName)
    {
        // The callback gets whether deletion was confirmed and whether the question spoke of
        // deleting; both are kept for the checks.
        alert = confirmScreenshotDeletion(fileName, nullptr, &windows, [this](bool confirmed, bool deleting) {
            answer = confirmed;
            deletes = deleting;
        });
        QApplication::processEvents();
    }
};

class DeletionAlert : public ::testing::Test {
protected:
    // Every test starts as a tray program, and TearDown restores that so a case left regular does
    // not carry over.
    void SetUp() override { setActivationPolicy(ActivationPolicy::accessory); }
    void TearDown() override { setActivationPolicy(ActivationPolicy::accessory); }
};

TEST_F(DeletionAlert, OnlyDeleteAnswersYes)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotDeletionAlert&)> answer;
        bool deletes;
    };
    const Case cases[] = {
        {"Return", [](ScreenshotDeletionAlert& alert) { QTest::keyClick(&alert, Qt::Key_Return); }, false},
        {"Escape", [](ScreenshotDeletionAlert& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }, false},
        {"Cancel", [](ScreenshotDeletionAlert& alert) { QTest::mouseClick(alert.cancelButton(), Qt::LeftButton); }, false},
        {"Delete", [](ScreenshotDeletionAlert& alert) { QTest::mouseClick(alert.deleteButton(), Qt::LeftButton); }, true},
        {"Return on Delete, once focused",
         [](ScreenshotDeletionAlert& alert) {
             alert.deleteButton()->setFocus();
             // Return on a focused Delete confirms even though Cancel is the default button.
             QTest::keyClick(alert.deleteButton(), Qt::Key_Return);
         },
         true},
        {"Return on Cancel, focused again",
         [](ScreenshotDeletionAlert& alert) {
             // Focus passing through Delete and back to Cancel leaves Return declining.
             alert.deleteButton()->setFocus();
             alert.cancelButton()->setFocus();
             QTest::keyClick(alert.cancelButton(), Qt::Key_Return);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asked asked(QStringLiteral("Screenshot 1.png"));
        ASSERT_TRUE(asked.alert->isVisible());
        // Exactly one activation, of the alert's own window.
        EXPECT_EQ(asked.windows.activations, std::vector<WId>{asked.alert->winId()}) << "brought forward";
        EXPECT_EQ(activationPolicy(), ActivationPolicy::regular) << "a regular application while it asks";
        EXPECT_EQ(asked.answer, std::nullopt) << "nothing waits for the answer";
        c.answer(*asked.alert);
        QApplication::processEvents();
        EXPECT_EQ(asked.answer, c.deletes);
        EXPECT_EQ(asked.deletes, true) << "it spoke of deleting throughout";
        EXPECT_EQ(activationPolicy(), ActivationPolicy::accessory) << "back to the tray without a window";
    }
}

TEST_F(DeletionAlert, NamesTheFileAsItIs)
{
    // Markup in the file name must appear literally, since the message label uses plain text.
    Asked asked(QStringLiteral("<b>x</b>.png"));
    ScreenshotDeletionAlert& alert = *asked.alert;
    EXPECT_EQ(alert.windowTitle(), QStringLiteral("Delete Screenshot?"));
    EXPECT_EQ(alert.titleLabel()->text(), QStringLiteral("Delete Screenshot?"));
    EXPECT_EQ(alert.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert.messageLabel()->text(),
              QStringLiteral("“<b>x</b>.png” will be deleted from its folder and removed from Quillfern. This can’t be undone."));
    EXPECT_TRUE(alert.cancelButton()->isDefault());
    EXPECT_FALSE(alert.deleteButton()->isDefault());
    // Delete has no keyboard shortcut; only a click or Return on it while focused deletes.
    EXPECT_TRUE(alert.deleteButton()->shortcut().isEmpty());
    saveArtifact(alert.grab().toImage(), QStringLiteral("popup"), QStringLiteral("delete-confirmation"));
    alert.reject();
}

TEST_F(DeletionAlert, AnOpenWindowKeepsTheProgramRegular)
{
    struct Case {
        const char* name;
        ActivationPolicy before;
        bool windowOpen;
        ActivationPolicy after;
    };
    const Case cases[] = {
        {"no window: back to the tray", ActivationPolicy::accessory, false, ActivationPolicy::accessory},
        {"the Inbox open: stays regular", ActivationPolicy::accessory, true, ActivationPolicy::regular},
        {"already regular: untouched", ActivationPolicy::regular, false, ActivationPolicy::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setActivationPolicy(c.before);
        QWidget inbox;
        inbox.setWindowTitle(QStringLiteral("Inbox"));
        // The inbox is registered in every case but shown only when the case says so; a hidden
        // registered window does not keep the program regular.
        ASSERT_TRUE(applicationWindowRegistry().add(&inbox));
        if (c.windowOpen)
            inbox.show();
        Asked asked(QStringLiteral("a.png"));
        EXPECT_EQ(activationPolicy(), ActivationPolicy::regular);
        asked.alert->reject();
        QApplication::processEvents();
        EXPECT_EQ(activationPolicy(), c.after);
    }
}

} // namespace
} // namespace quillfern
