// The crop editor, the popup's Extract Window and the popup's drag, on screenshots of a watched
// share whose server has stopped, with the model as the program wires it (its live dependencies
// and runners): the person tries each again and again while nothing comes back, then chooses a
// folder on this computer. The reads of the share wait in its volume's line; the rest of the
// program keeps its workers, and the chosen folder's next screenshot is recorded.

#include "inbox/ImageEditorView.h"
#include "popup/PromptPreview.h"
#include "records/FileIdentity.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"
#include "support/SpawnInto.h"
#include "support/StoppableStickFixture.h"
#include "support/StoppedShareModel.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace quillfern {
namespace {

using namespace quillfern::testing;

class StoppedShareViewsTest : public StoppableStickFixture, protected StoppedShareModel {
protected:
    ~StoppedShareViewsTest() override
    {
        editors.clear();
        previews.clear();
    }

    // More screenshots than the pool has workers, each pending on the share with its capture kind
    // known (so that nothing is asked of the file on the window's thread).
    void writeScreenshotsOnTheShare()
    {
        const int count = LiveBackgroundRunner::shared().workerCount() + 1;
        std::vector<ScreenshotItem> written;
        for (int i = 0; i < count; ++i) {
            const QUrl url = QUrl::fromLocalFile(shots + QStringLiteral("/Shot %1.png").arg(i));
            ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(url.toLocalFile()));
            written.push_back(RecordBuilder().id(RecordBuilder::uuid(10 + i)).url(url).state(ScreenshotItem::State::pending)
                                  .captureKind(CaptureKind::selection).fileIdentity(*FileIdentity::fromUrl(url))
                                  .createdAt(Date::fromUnixSeconds(1000 + i)));
        }
        records.writeRecords(written);
    }

    // Crop… on each screenshot in turn: the editor shows "Loading image…" and is closed again.
    void openTheCropEditorOnEach()
    {
        for (const ScreenshotItem& item : model->items()) {
            auto editor = std::make_unique<ImageEditorView>(*model, item, false, clipboard);
            editor->show();
            QCoreApplication::processEvents();
            editor->reject();
            editors.push_back(std::move(editor));
        }
    }

    // The popup's Extract Window, on and off again, as often as there are screenshots.
    void toggleExtractWindowAgainAndAgain()
    {
        ASSERT_TRUE(model->currentPromptID());
        for (std::size_t i = 0; i < model->items().size(); ++i) {
            for (bool on : {true, false}) {
                notices.emplace_back();
                spawnInto(*model->runtime().loop, model->setWindowExtraction(on), &notices.back());
                QCoreApplication::processEvents();
            }
        }
    }

    // The popup's preview of each screenshot dragged under a typed name: the drag hands over a
    // copy of the file's data, read first.
    void dragEachPreview()
    {
        for (const ScreenshotItem& item : model->items()) {
            auto preview = std::make_unique<PromptPreview>(LiveBackgroundRunner::shared(), *model->runtime().loop, nullptr);
            preview->setLoadsPicture(false);
            PromptPreview::Inputs inputs;
            inputs.item = item;
            inputs.shownName = QStringLiteral("Typed name");
            preview->setInputs(inputs);
            preview->resize(408, 200);
            preview->show();
            const QPoint from(40, 40);
            QTest::mousePress(preview.get(), Qt::LeftButton, {}, from);
            QTest::mouseMove(preview.get(), from + QPoint(4 * QApplication::startDragDistance(), 0));
            // Let go at once: a payload that comes once the server answers starts no drag.
            QTest::mouseRelease(preview.get(), Qt::LeftButton, {}, from + QPoint(4 * QApplication::startDragDistance(), 0));
            QCoreApplication::processEvents();
            previews.push_back(std::move(preview));
        }
    }

    RecordingPasteboard clipboard;
    std::vector<std::unique_ptr<ImageEditorView>> editors;
    std::vector<std::unique_ptr<PromptPreview>> previews;
    std::list<std::optional<std::optional<PromptPreviewNotice>>> notices;
};

TEST_F(StoppedShareViewsTest, LooksAtTheShareFromTheViewsLeaveAFolderChosenHereItsWorkersAndItsNextRecord)
{
    struct Case {
        const char* name;
        std::function<void()> tryAgainAndAgain;
    };
    const Case cases[] = {
        {"the crop editor", [this] { openTheCropEditorOnEach(); }},
        {"Extract Window in the popup", [this] { toggleExtractWindowAgainAndAgain(); }},
        {"the popup's drag", [this] { dragEachPreview(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetPreferences();
        writeScreenshotsOnTheShare();
        make();
        watch(shots);
        ASSERT_FALSE(HasFatalFailure());

        // Resumed by a process of its own after 40 s, should this thread wait on the server.
        StoppedServer stopped = stopServer(40);
        ASSERT_TRUE(stopped.stopped());
        c.tryAgainAndAgain();

        EXPECT_TRUE(poolAnswers()) << "the stopped share holds every worker of the pool";
        chooseAFolderHereAndRecordItsNextScreenshot();
        EXPECT_TRUE(stopped.stopped());

        stopped.resume();
        editors.clear();
        previews.clear();
        model.reset();
    }
}

} // namespace
} // namespace quillfern
