// The crop editor going away at every point of its life: during its decode or its scan, by each
// way it closes, with its window, and after the model. Also run under ASan and UBSan.

#include "inbox/ImageEditorView.h"
#include "support/CropEditorFixture.h"
#include "support/ScreenshotPainter.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

QImage desktop()
{
    return painting::paintedDesktop(QSize(960, 600), 3);
}

} // namespace

TEST(ImageEditorLifetime, ClosingDuringTheDecodeOrTheScanChangesAndSaysNothing)
{
    struct Case {
        const char* name;
        bool detectWindow;
        int jobsBeforeClosing; // background jobs let run before the editor goes
    };
    const Case cases[] = {
        {"during the decode", false, 0},
        {"during the decode, extracting", true, 0},
        {"during the scan", true, 1},
    };
    for (const Case& c : cases) {
        CropEditorFixture f;
        f.windows = {detectedWindow({10, 10, 200, 100}, {5, 5, 5, 5, WindowShadowMargin::Source::estimated})};
        f.model().setRememberedIncludesShadow(true);
        const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Held.png"), desktop()));
        const std::vector<ScreenshotItem> before = f.model().items();
        f.open(item, c.detectWindow);
        for (int job = 0; job < c.jobsBeforeClosing; ++job) {
            ASSERT_TRUE(f.harness.runner.runNext()) << c.name;
            f.harness.loop.runUntilIdle();
        }
        ASSERT_EQ(f.harness.runner.pendingCount(), 1) << c.name << ": a job is held";
        f.editor->close();
        delete f.editor.data();
        f.harness.settle();
        EXPECT_TRUE(f.harness.announcer.announcements.isEmpty()) << c.name;
        EXPECT_EQ(f.model().items(), before) << c.name;
        EXPECT_TRUE(f.model().rememberedIncludesShadow()) << c.name;
    }
}

TEST(ImageEditorLifetime, TheProtectionEndsOnceByEveryRoute)
{
    struct Case {
        const char* name;
        std::function<void(CropEditorFixture&)> close;
    };
    const Case cases[] = {
        {"Cancel", [](CropEditorFixture& f) { f.child<QPushButton>("cancel")->click(); }},
        {"Escape", [](CropEditorFixture& f) { QTest::keyClick(f.child("canvas"), Qt::Key_Escape); }},
        {"Keep Full Screenshot", [](CropEditorFixture& f) { f.child<QPushButton>("keepFullScreenshot")->click(); }},
        {"the close button", [](CropEditorFixture& f) { f.editor->close(); }},
        {"the Inbox window destroyed", [](CropEditorFixture& f) { delete f.inbox.findChild<ImageEditorView*>(); }},
        {"deleted outright", [](CropEditorFixture& f) { delete f.editor.data(); }},
    };
    for (const Case& c : cases) {
        CropEditorFixture f;
        const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Route.png"), desktop()));
        ImageEditorView* editor = f.openLoaded(item, false);
        int released = 0;
        QObject::connect(editor, &ImageEditorView::itemReleased, &f.inbox, [&](const QUuid& id) {
            EXPECT_EQ(id, item.id);
            ++released;
        });
        c.close(f);
        // Whatever is left of it goes too; the protection has ended already and does not end twice.
        delete f.editor.data();
        EXPECT_EQ(released, 1) << c.name;
    }
}

TEST(ImageEditorLifetime, TheModelMayGoFirst)
{
    for (const char* route : {"cancel", "keepFullScreenshot", "delete"}) {
        CropEditorFixture f;
        const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Model.png"), desktop()));
        ImageEditorView* editor = f.open(item, true);
        f.harness.model.reset();
        // The held decode ends after the model: the editor shows it, and closes cleanly.
        f.harness.settle();
        EXPECT_TRUE(editor->hasImage()) << route;
        EXPECT_FALSE(editor->canKeep()) << route;
        if (QPushButton* button = f.child<QPushButton>(route))
            button->click();
        delete f.editor.data();
        f.harness.settle();
    }
}
