#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptView.h"
#include "support/PopupHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The card's tasks outlive it: the next screenshot deletes the card while Copy Text, Extract
// Window, Share or a notice's timer still runs. Each finds the card gone and leaves it alone.

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;

TEST(CapturePromptLifetime, TasksThatOutliveTheCardLeaveItAlone)
{
    struct Case {
        const char* name;
        void (*start)(CapturePromptView&);
    };
    const Case cases[] = {
        {"Copy Text", [](CapturePromptView& card) { card.copyText(); }},
        {"Extract Window", [](CapturePromptView& card) { card.extractWindow(true); }},
        {"Share", [](CapturePromptView& card) { card.share(); }},
        {"a notice", [](CapturePromptView& card) { card.showNotice(QStringLiteral("Text copied")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupHarness h;
        AppModel& model = h.make();
        const ScreenshotItem item = h.addRecord("a.png");
        h.present(item);
        h.advance(300ms);
        CapturePromptView* card = h.controller->hostingView()->card();
        ASSERT_TRUE(card);
        c.start(*card);

        // The model moves on: the popup hides and its card goes before the task takes its next step.
        model.resolvePrompts({item.id});
        h.controller->hostingView()->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(h.controller->hostingView()->card(), nullptr);
        EXPECT_GT(h.model.loop.pendingPostCount(), 0) << "the task has not run yet";
        h.settle();
        h.advance(CapturePromptView::kNoticeTime);
    }
}

} // namespace
} // namespace quillfern
