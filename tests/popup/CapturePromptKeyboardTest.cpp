#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptView.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptDetails.h"
#include "popup/PromptFilenameField.h"
#include "support/PopupHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

// The popup's keys on the real panel: Return decides Temporary and Escape dismisses, except in the
// filename field, which takes both for itself. The model's decisions are observed through what the
// card says afterwards, which depends on the record as the model leaves it.

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;

const QString kMarkedTemporary = QStringLiteral("Screenshot marked as temporary.");

class PromptKeyboard : public ::testing::Test {
protected:
    void SetUp() override { model = &h.make(); }

    CapturePromptView* card() const { return h.controller->hostingView()->card(); }
    QLineEdit* field() const { return card()->details()->field()->lineEdit(); }

    // Shows the record, waits out the action gate and gives the popup focus.
    void presentFocused(const ScreenshotItem& item)
    {
        h.present(item);
        h.advance(300ms);
        h.controller->focus();
        QApplication::processEvents();
        ASSERT_TRUE(h.controller->panel()->isActiveWindow());
    }

    // The record as the model would leave it after deciding Temporary, so that a decision that
    // reaches the model is spoken.
    void markDecided(const QUuid& id)
    {
        std::vector<ScreenshotItem> items = model->items();
        for (ScreenshotItem& item : items) {
            if (item.id == id)
                item.state = ScreenshotItem::State::temporary;
        }
        model->setItems(std::move(items));
        h.settle();
    }

    int spokenTemporary() const { return int(h.model.announcer.texts().count(kMarkedTemporary)); }

    PopupHarness h;
    AppModel* model = nullptr;
};

TEST_F(PromptKeyboard, TemporaryHasTheDefaultFocusAndAFocusRequestBringsItBack)
{
    const ScreenshotItem item = h.addRecord("Screenshot 1.png");
    presentFocused(item);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(card()->temporaryButton()));
    EXPECT_EQ(card()->focusedControl(), PromptControl::temporary);

    field()->setFocus();
    EXPECT_EQ(card()->focusedControl(), PromptControl::filename);
    ASSERT_TRUE(model->promptNameEdit());
    EXPECT_TRUE(model->promptNameEdit()->isFocused);

    // The review shortcut raises the model's focus request.
    model->setPromptFocusRequest(model->promptFocusRequest() + 1);
    h.settle();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(card()->temporaryButton()));
    EXPECT_EQ(card()->focusedControl(), PromptControl::temporary);
    EXPECT_FALSE(model->promptNameEdit()->isFocused);
}

TEST_F(PromptKeyboard, ReturnDecidesOnceInTheFieldAndOnTheCard)
{
    const ScreenshotItem item = h.addRecord("Screenshot 1.png");
    presentFocused(item);
    markDecided(item.id);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 1) << "Return on the card";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(spokenTemporary(), 2) << "Enter on the keypad";

    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 3) << "Return in the field: once, not also through the card's shortcut";

    // While a window is being looked for, Temporary is disabled and the card's Return does nothing;
    // in the field it still goes to the model, which then declines.
    model->setPromptWindowExtraction(PromptWindowExtraction{item.id, PromptWindowExtraction::Phase::detecting()});
    h.settle();
    ASSERT_FALSE(card()->temporaryButton()->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 4);
    card()->keepButton()->setFocus();
    QTest::keyClick(card()->keepButton(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 4);
}

// Return presses the button the person moved the focus to, as Space does, and nothing else: Tab to
// Keep and Return keeps the screenshot rather than making it Temporary.
TEST_F(PromptKeyboard, ReturnPressesTheFocusedButton)
{
    const char* const names[] = {"dismiss", "previewCopyText", "previewShare", "previewExtractWindow", "temporary",
                                 "keep", "copy", "moveToTrash", "errorOK"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const ScreenshotItem item = h.addRecord(QStringLiteral("Screenshot %1.png").arg(QLatin1String(name)));
        presentFocused(item);
        if (std::string_view(name) == "errorOK") {
            model->setPromptError(ScopedError::make(QStringLiteral("Title"), QStringLiteral("Message")));
            h.settle();
        }
        std::map<std::string, int> presses;
        for (QAbstractButton* button : card()->findChildren<QAbstractButton*>()) {
            const std::string each = button->objectName().toStdString();
            QObject::connect(button, &QAbstractButton::clicked, [&presses, each] { ++presses[each]; });
        }
        auto* target = card()->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(target);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(presses, (std::map<std::string, int>{{name, 1}}));
        const std::optional<std::size_t> index = model->indexOfItem(item.id);
        const bool temporary = index && model->items()[*index].state == ScreenshotItem::State::temporary;
        EXPECT_EQ(temporary, std::string_view(name) == "temporary");
        // The next screenshot comes up on a clean popup.
        model->setPromptError(std::nullopt);
        model->resolvePrompts({item.id});
        h.settle();
    }
    EXPECT_EQ(h.model.announcer.texts().count(QStringLiteral("Screenshot kept.")), 1);
    EXPECT_EQ(h.model.announcer.texts().count(QStringLiteral("Screenshot moved to Trash.")), 1);
}

TEST_F(PromptKeyboard, TwoQuickReturnsDecideOnlyTheFirstScreenshot)
{
    const ScreenshotItem first = h.addRecord("Screenshot 1.png");
    const ScreenshotItem second = h.addRecord("Screenshot 2.png");
    presentFocused(first);
    model->enqueuePrompt(second.id);
    markDecided(first.id);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 1);
    // The model moves on to the next screenshot at once.
    model->resolvePrompts({first.id});
    h.settle();
    ASSERT_EQ(card()->content().item.id, second.id);
    markDecided(second.id);
    QApplication::processEvents();
    card()->temporaryButton()->setFocus();

    QTest::keyClick(card()->temporaryButton(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 1) << "the second press came too soon for the second screenshot";
    h.advance(300ms);
    QTest::keyClick(card()->temporaryButton(), Qt::Key_Return);
    EXPECT_EQ(spokenTemporary(), 2);
}

TEST_F(PromptKeyboard, EscapeInTheFieldPutsTheNameBackBeforeItDismisses)
{
    const ScreenshotItem item = h.addRecord("Screenshot 1.png");
    presentFocused(item);
    field()->setFocus();
    field()->selectAll();
    QTest::keyClicks(field(), QStringLiteral("Report"));
    EXPECT_EQ(card()->nameText(), QStringLiteral("Report"));
    EXPECT_EQ(model->promptNameEdit(), (PromptNameEdit{item.id, QStringLiteral("Report"), true, true}));

    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(card()->nameText(), QStringLiteral("Screenshot 1"));
    EXPECT_EQ(field()->text(), QStringLiteral("Screenshot 1"));
    EXPECT_EQ(model->promptNameEdit(), (PromptNameEdit{item.id, QStringLiteral("Screenshot 1"), false, true}));
    EXPECT_TRUE(h.controller->panel()->isVisible()) << "the first Escape only puts the name back";

    // The second asks the model to dismiss; the field keeps its text.
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(field()->text(), QStringLiteral("Screenshot 1"));
}

TEST_F(PromptKeyboard, ASuggestedNameReplacesTheFieldOnlyBeforeTyping)
{
    model->setScreenshotNaming(ScreenshotNaming::suggested);
    const ScreenshotItem item = h.addRecord("Screenshot 1.png");
    presentFocused(item);
    const auto suggest = [&](const QString& name) {
        std::vector<ScreenshotItem> items = model->items();
        items.front().imageDescription = QStringLiteral("A chart.");
        items.front().suggestedName = name;
        model->setItems(std::move(items));
        h.settle();
    };
    suggest(QStringLiteral("Sales chart"));
    EXPECT_EQ(card()->nameText(), QStringLiteral("Sales chart"));
    EXPECT_EQ(card()->nameSeed(), QStringLiteral("Sales chart"));

    field()->setFocus();
    field()->selectAll();
    QTest::keyClicks(field(), QStringLiteral("Mine"));
    suggest(QStringLiteral("Quarterly chart"));
    EXPECT_EQ(card()->nameText(), QStringLiteral("Mine")) << "typed text stays";
    EXPECT_EQ(card()->nameSeed(), QStringLiteral("Sales chart"));
}

} // namespace
} // namespace quillfern
