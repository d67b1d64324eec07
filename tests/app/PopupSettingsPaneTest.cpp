/*
 * Tests the popup settings pane: toggles that write through to the model and preferences, a
 * timeout row shown only while auto-dismiss is on, and a seconds field whose typed text is clamped
 * into 3 to 300 when committed. openPopup sets auto-dismiss before opening so the pane starts in a
 * known state. typeSeconds imitates a person: it focuses the field, selects all, deletes, types
 * and presses Return. The validator test uses a bare SettingsSecondsSpinBox without a harness.
 */
#include "app/PopupSettingsPane.h"
#include "app/SettingsSecondsSpinBox.h"
#include "support/SettingsHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

PopupSettingsPane& openPopup(SettingsHarness& h, bool autoDismiss = true)
{
    // Set before opening, so the timeout row's first visibility follows this value.
    h.model().setPopupAutoSaveEnabled(autoDismiss);
    h.open();
    h.view().setCurrentTab(SettingsView::Tab::popup);
    h.settle();
    return *h.view().popupPane();
}

// Types `text` into the field as a person would, replacing what is there, then commits it with Return.
void typeSeconds(SettingsHarness& h, SettingsSecondsSpinBox* field, const QString& text)
{
    // Focus comes first so the key events reach the field; select-all plus Delete clears the old
    // text so the new text replaces it rather than adding to it.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    h.settle();
}

TEST(PopupSettingsPane, TheTimeoutRowIsThereOnlyWhileThePopupClosesByItself)
{
    SettingsHarness h;
    PopupSettingsPane& pane = openPopup(h, false);
    EXPECT_FALSE(pane.timeoutRow()->isVisible());
    pane.autoDismissToggle()->click();
    EXPECT_TRUE(h.model().popupAutoSaveEnabled());
    h.settle();
    EXPECT_TRUE(pane.timeoutRow()->isVisible());
    // With auto-dismiss just turned on, the label and field show the 10-second default, and the
    // label is the field's buddy.
    EXPECT_EQ(pane.timeoutLabel()->text(), QStringLiteral("Dismiss after 10 seconds"));
    EXPECT_EQ(pane.secondsField()->value(), 10);
    EXPECT_EQ(pane.timeoutLabel()->buddy(), pane.secondsField());
    EXPECT_EQ(pane.secondsField()->accessibleName(), QStringLiteral("Popup timeout in seconds"));
    h.saveWindow(QStringLiteral("popup-timeout"));
}

TEST(PopupSettingsPane, TypedSecondsAreBroughtIntoTheRangeWhenCommitted)
{
    struct Case {
        const char* typed;
        int committed;
        const char* shown;
    };
    // The rows run in order on one field, each starting from what the row before left. 0 and 2
    // rise to 3, and 301, 99999 and 1000 fall to 300. Empty text and 4a5 keep the 45 just
    // committed, while -7 and 007 both commit 7, so the last stored value is 7.
    const Case cases[] = {
        {"0", 3, "3"},           {"2", 3, "3"},           {"301", 300, "300"},
        {"99999", 300, "300"},   {"1000", 300, "300"},    {"45", 45, "45"},
        {"", 45, "45"},          {"4a5", 45, "45"},       {"-7", 7, "7"},
        {"007", 7, "7"},
    };
    SettingsHarness h;
    PopupSettingsPane& pane = openPopup(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeSeconds(h, pane.secondsField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(h.model().popupAutoSaveSeconds(), c.committed);
        EXPECT_EQ(pane.secondsField()->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(pane.timeoutLabel()->text(), QStringLiteral("Dismiss after %1 seconds").arg(c.committed));
    }
    // Only the final commit is checked in preferences.
    EXPECT_EQ(h.harness.preferences->integerValue(QStringLiteral("quillfern.popup-seconds")), 7);
}

TEST(PopupSettingsPane, WhileTypingAnyWholeNumberIsOnItsWay)
{
    SettingsSecondsSpinBox field;
    struct Case {
        const char* text;
        QValidator::State state;
    };
    // Empty text and out-of-range whole numbers are Intermediate, so typing may go on; 3 and 300,
    // the ends of the range, are Acceptable. A letter, a decimal point or a minus sign is Invalid.
    const Case cases[] = {
        {"", QValidator::Intermediate},   {"1", QValidator::Intermediate}, {"1000", QValidator::Intermediate},
        {"3", QValidator::Acceptable},    {"300", QValidator::Acceptable}, {"a", QValidator::Invalid},
        {"1.5", QValidator::Invalid},     {"-1", QValidator::Invalid},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.text);
        // The cursor sits at the end of the text, as it would after typing.
        int position = text.size();
        EXPECT_EQ(field.validate(text, position), c.state) << c.text;
    }
}

TEST(PopupSettingsPane, TheStepperAndTheLabelFollowEachOtherAndStopAtTheEnds)
{
    SettingsHarness h;
    PopupSettingsPane& pane = openPopup(h);
    SettingsSecondsSpinBox* field = pane.secondsField();
    field->setFocus();
    // Up from the default 10 gives 11 in the model, the field and the label together.
    QTest::keyClick(field, Qt::Key_Up);
    h.settle();
    EXPECT_EQ(h.model().popupAutoSaveSeconds(), 11);
    EXPECT_EQ(field->text(), QStringLiteral("11"));
    EXPECT_EQ(pane.timeoutLabel()->text(), QStringLiteral("Dismiss after 11 seconds"));

    // A change of the model shows in both.
    h.model().setPopupAutoSaveSeconds(3);
    h.settle();
    EXPECT_EQ(field->value(), 3);
    EXPECT_EQ(pane.timeoutLabel()->text(), QStringLiteral("Dismiss after 3 seconds"));
    // At the lower end of 3, Down leaves the value at 3; the same happens with Up at 300 below.
    QTest::keyClick(field, Qt::Key_Down);
    h.settle();
    EXPECT_EQ(h.model().popupAutoSaveSeconds(), 3);

    h.model().setPopupAutoSaveSeconds(300);
    h.settle();
    QTest::keyClick(field, Qt::Key_Up);
    h.settle();
    EXPECT_EQ(h.model().popupAutoSaveSeconds(), 300);
    EXPECT_EQ(field->text(), QStringLiteral("300"));
}

TEST(PopupSettingsPane, TheThumbnailToggleChangesTheModelsSetting)
{
    SettingsHarness h;
    PopupSettingsPane& pane = openPopup(h);
    // The thumbnail toggle starts checked; one click turns it off and writes false to preferences.
    ASSERT_TRUE(pane.thumbnailToggle()->isChecked());
    pane.thumbnailToggle()->click();
    EXPECT_FALSE(h.model().showPopupThumbnail());
    EXPECT_EQ(h.harness.preferences->boolValue(QStringLiteral("quillfern.popup-thumbnail")), false);
}

} // namespace
} // namespace quillfern
