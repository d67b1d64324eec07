// Text recognition and description tasks: gates, the busy retry, generations, the shared
// recognition, what is stored, and Extract Text.

#include "model/AppModel.h"

#include "platform/Pasteboard.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"
#include "support/SpawnInto.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::RecordingPasteboard;

// Fixture: a ModelHarness whose analyzer description hook records each URL and text it is sent. It
// answers with describe when a test sets it, and otherwise with a fixed receipt result.
class AppModelAnalysisTest : public ::testing::Test {
protected:
    AppModelAnalysisTest()
    {
        // The stop token is never read, so a description that has begun runs to its end.
        h.analyzer->describeWith = [this](const QUrl& url, const std::optional<QString>& text, std::stop_token) {
            described.push_back(url);
            describedTexts.push_back(text);
            if (describe)
                return describe(url);
            return ScreenshotAnalysisResult{QStringLiteral("A receipt."), QStringLiteral("receipt total")};
        };
    }
    // Started with the records, before any analysis takes its first step.
    AppModel& started(std::vector<ScreenshotItem> records)
    {
        // Records are written to the store before the model is made, so the model finds them when
        // it starts; finishReconcile then completes the first reconcile.
        h.records.writeRecords(records);
        AppModel& model = h.make();
        model.start();
        h.finishReconcile();
        return model;
    }
    // Id, file name and creation time all come from one number: record(2) has uuid(2), the file
    // 2.png, and Unix second 2.
    ScreenshotItem record(unsigned number) const
    {
        return RecordBuilder().id(RecordBuilder::uuid(number)).url(h.file(QStringLiteral("%1.png").arg(number)))
            .createdAt(Date::fromUnixSeconds(number));
    }
    // Looks the record up by id on each call because removals shift positions; it dereferences the
    // index, so the record must still be held.
    const ScreenshotItem& item(unsigned number) { return h.model->items()[*h.model->indexOfItem(RecordBuilder::uuid(number))]; }
    // The task only makes progress as the harness loop is driven.
    void run(Task<void> task) { spawn(h.loop, std::move(task)); }

    ModelHarness h;
    std::vector<QUrl> described;
    std::vector<std::optional<QString>> describedTexts;
    std::function<ScreenshotAnalysisResult(const QUrl&)> describe;
};

TEST_F(AppModelAnalysisTest, TwoRecognitionsAndOneDescriptionRunAtATime)
{
    // Only 1.png has text; 2.png and 3.png are recognised with none.
    h.analyzer->texts.insert(h.file(QStringLiteral("1.png")), QStringLiteral("Total 42"));
    // The first description finds the model busy, so its slot stays held through the wait.
    int busyAnswers = 1;
    describe = [&](const QUrl&) -> ScreenshotAnalysisResult {
        if (busyAnswers-- > 0)
            throw AnalysisError::busy();
        return {QStringLiteral("A receipt."), QStringLiteral("receipt")};
    };
    AppModel& model = started({record(1), record(2), record(3)});
    ASSERT_EQ(model.analyzingIDs().size(), 3);

    // Only the loop runs, not the runner. Two recognitions reach the runner as pending jobs and
    // the third waits at the OCR gate, while each of the three records has a task.
    h.loop.runUntilIdle();
    EXPECT_EQ(h.runner.pendingCount(), 2);
    EXPECT_EQ(model.ocrGate().running(), 2);
    EXPECT_EQ(model.ocrGate().waiterCount(), 1);
    EXPECT_EQ(model.ocrTasks().size(), 3);

    // The jobs run and the recognitions end. Descriptions then go one at a time: the first is
    // answered busy and keeps the model gate's one slot while it waits, leaving two waiters.
    h.settle();
    EXPECT_EQ(h.analyzer->recognitions, 3);
    // One description is asked for and gets "busy"; the others wait behind its retry.
    EXPECT_EQ(described.size(), 1u);
    EXPECT_EQ(model.modelGate().running(), 1);
    EXPECT_EQ(model.modelGate().waiterCount(), 2);
    EXPECT_TRUE(model.ocrTasks().isEmpty());

    // Five seconds is the wait for a busy answer with no date. The retry succeeds and the two
    // waiting descriptions follow: 1 busy call + 1 retry + 2 more = 4.
    h.loop.advance(5s);
    h.settle();
    EXPECT_EQ(described.size(), 4u);
    EXPECT_TRUE(model.analyzingIDs().isEmpty());
    EXPECT_TRUE(model.analysisTasks().isEmpty());
    EXPECT_TRUE(model.analysisGenerations().isEmpty());
    EXPECT_EQ(item(1).recognizedText, QStringLiteral("Total 42"));
    EXPECT_EQ(describedTexts.front(), QStringLiteral("Total 42"));
    // The analysis leaves the text absent where it found none.
    EXPECT_FALSE(item(2).recognizedText);
    EXPECT_EQ(item(1).imageDescription, QStringLiteral("A receipt."));
    // The suggested name "receipt" is stored with a capital letter, as "Receipt".
    EXPECT_EQ(item(1).suggestedName, QStringLiteral("Receipt"));
    EXPECT_EQ(model.modelGate().running(), 0);
    EXPECT_EQ(model.ocrGate().running(), 0);
}

TEST_F(AppModelAnalysisTest, ABusyModelIsAskedOnceMoreAfterTheWaitItNames)
{
    struct Case {
        const char* name;
        std::optional<double> retryIn;
        Duration wait;
    };
    // The retry date is given in seconds from the harness clock, with the wait each one should
    // give: no date waits 5 s, 45 s ahead is capped at 30 s, a past date waits 1 s, and 3 s ahead
    // waits exactly 3 s.
    const Case cases[] = {
        {"no date", std::nullopt, 5s},
        {"45 s ahead", 45.0, 30s},
        {"in the past", -10.0, 1s},
        {"3 s ahead", 3.0, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        described.clear();
        describe = [&](const QUrl&) -> ScreenshotAnalysisResult {
            throw AnalysisError::busy(c.retryIn ? std::optional(h.clock.now().addingSeconds(*c.retryIn)) : std::nullopt);
        };
        started({record(1)});
        h.settle();
        ASSERT_EQ(described.size(), 1u);
        // One millisecond short of the wait there is still no second call; the last millisecond
        // brings it.
        h.loop.advance(c.wait - 1ms);
        h.settle();
        EXPECT_EQ(described.size(), 1u);
        h.loop.advance(1ms);
        h.settle();
        EXPECT_EQ(described.size(), 2u);
        // Busy again: stored, with no third attempt.
        h.loop.advance(60s);
        h.settle();
        EXPECT_EQ(described.size(), 2u);
        EXPECT_EQ(item(1).analysisFailure, AnalysisFailureCode::busy);
        EXPECT_EQ(item(1).analysisRetryable, true);
    }
}

TEST_F(AppModelAnalysisTest, EachOutcomeIsStoredAsTheTableSays)
{
    using Unavailability = AnalysisError::Unavailability;
    struct Case {
        const char* name;
        std::optional<AnalysisError> error; // none: success
        std::optional<AnalysisFailureCode> failure;
        std::optional<bool> retryable;
        bool modelWasUnavailable;
    };
    // Each row gives the error thrown (none for success) and the failure code, retryable flag and
    // model-unavailable flag expected afterwards.
    const Case cases[] = {
        {"success", std::nullopt, std::nullopt, std::nullopt, false},
        {"not ready", AnalysisError::unavailable(Unavailability::modelNotReady), std::nullopt, std::nullopt, true},
        {"other, retryable", AnalysisError::other(true), AnalysisFailureCode::other, true, false},
        {"other", AnalysisError::other(false), AnalysisFailureCode::other, false, false},
        {"blocked", AnalysisError::contentBlocked(), AnalysisFailureCode::contentBlocked, false, false},
        {"too much", AnalysisError::tooMuchContent(), AnalysisFailureCode::tooMuchContent, false, false},
        {"language", AnalysisError::unsupportedLanguage(), AnalysisFailureCode::unsupportedLanguage, false, false},
        {"invalid", AnalysisError::invalidResponse(), AnalysisFailureCode::invalidResponse, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        describe = [&](const QUrl&) -> ScreenshotAnalysisResult {
            if (c.error)
                throw *c.error;
            return {QStringLiteral("New."), QStringLiteral("new name")};
        };
        // The record starts with a retryable busy failure and an old description. Success clears
        // the failure, a failure code replaces it, and "not ready" clears it without storing one.
        ScreenshotItem earlier = record(1);
        earlier.analysisFailure = AnalysisFailureCode::busy;
        earlier.analysisRetryable = true;
        earlier.imageDescription = QStringLiteral("Old.");
        AppModel& model = started({earlier});
        model.startAnalysis(model.items()[0]);
        h.settle();
        const ScreenshotItem& after = item(1);
        // Any error keeps the old description; only success writes the new one.
        EXPECT_EQ(after.imageDescription, c.error ? QStringLiteral("Old.") : QStringLiteral("New."));
        // An unavailable model is not the screenshot's failure: the earlier failure goes too, so
        // the record is analysed again when the model comes back.
        EXPECT_EQ(after.analysisFailure, c.failure);
        EXPECT_EQ(after.analysisRetryable, c.retryable);
        EXPECT_EQ(model.modelWasUnavailable(), c.modelWasUnavailable);
        EXPECT_TRUE(model.analyzingIDs().isEmpty());
    }
}

TEST_F(AppModelAnalysisTest, TheAnswerIsStoredAsPlainBoundedText)
{
    struct Case {
        const char* name;
        QString description;
        QString filename;
        std::optional<QString> storedDescription;
        std::optional<QString> storedName;
        std::optional<AnalysisFailureCode> failure;
    };
    // A 600-character description is stored as its first 480 characters plus an ellipsis (U+2026).
    // The 300-character name keeps 160 characters, with its first letter capitalised.
    const QString longDescription = QString(600, u'a');
    const Case cases[] = {
        {"a right-to-left override", QStringLiteral("Shows \u202Elive\u202C here."), QStringLiteral("invoice\u202Egnp.exe"),
         QStringLiteral("Shows live here."), QStringLiteral("Invoice gnp.exe"), std::nullopt},
        {"NUL, BEL and newlines", QStringLiteral("Line\none") + QChar(7) + QChar(0) + u'.',
         QStringLiteral("a") + QChar(0) + u'b' + QChar(7) + u'c',
         QStringLiteral("Line one."), QStringLiteral("A b c"), std::nullopt},
        {"isolates and marks", QStringLiteral("\u2067x\u2069\u200F y"), QStringLiteral("name"), QStringLiteral("x y"),
         QStringLiteral("Name"), std::nullopt},
        {"joiners kept", QStringLiteral("Family \U0001F468\u200D\U0001F469"), QStringLiteral("name"),
         QStringLiteral("Family \U0001F468\u200D\U0001F469"), QStringLiteral("Name"), std::nullopt},
        {"a description that runs on", longDescription, QString(300, u'b'),
         QString(480, u'a') + QChar(0x2026), QStringLiteral("B") + QString(159, u'b'), std::nullopt},
        {"nothing but controls", QStringLiteral("\u202E") + QChar(7), QStringLiteral("name"), std::nullopt, std::nullopt,
         AnalysisFailureCode::invalidResponse},
        {"an unusable name", QStringLiteral("Fine."), QStringLiteral("\u202E/.."), std::nullopt, std::nullopt,
         AnalysisFailureCode::invalidResponse},
    };
    // Overrides, isolates, marks, NUL, BEL and newlines are removed or become single spaces
    // between words, and zero-width joiners stay. A description left with no text, or a name that
    // cannot be used, stores nothing and records invalidResponse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        describe = [&](const QUrl&) { return ScreenshotAnalysisResult{c.description, c.filename}; };
        started({record(1)});
        h.settle();
        EXPECT_EQ(item(1).imageDescription, c.storedDescription);
        EXPECT_EQ(item(1).suggestedName, c.storedName);
        EXPECT_EQ(item(1).analysisFailure, c.failure);
    }
}

TEST_F(AppModelAnalysisTest, WithDescriptionsTurnedOffTheTextIsStillStoredAndNoFailure)
{
    // With descriptions unavailable, recognition still runs and its text is stored. No description
    // is asked for and no failure is recorded.
    h.analyzer->unavailable = AnalysisError::unavailable(AnalysisError::Unavailability::appleIntelligenceNotEnabled);
    h.analyzer->texts.insert(h.file(QStringLiteral("1.png")), QStringLiteral("Hello"));
    started({record(1)});
    h.settle();
    EXPECT_EQ(item(1).recognizedText, QStringLiteral("Hello"));
    EXPECT_FALSE(item(1).analysisFailure);
    EXPECT_TRUE(described.empty());
    EXPECT_TRUE(h.model->analyzingIDs().isEmpty());
}

TEST_F(AppModelAnalysisTest, ALateFinishOfACancelledAnalysisLeavesTheNewOneRunning)
{
    AppModel& model = started({record(1)});
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1);
    const QUuid id = RecordBuilder::uuid(1);
    // Each start of an analysis gets its own generation. The check below proves the restart got a
    // new one, and that is how the old task's late finish is told apart from the new one.
    const QUuid firstGeneration = model.analysisGenerations().value(id);

    model.cancelAnalysis(id);
    EXPECT_FALSE(model.analyzingIDs().contains(id));
    EXPECT_TRUE(model.ocrTasks().isEmpty());
    model.startAnalysis(model.items()[0]);
    ASSERT_NE(model.analysisGenerations().value(id), firstGeneration);

    // The cancelled recognition comes back first; the cancelled task ends without a word.
    h.runner.runNext();
    h.loop.runUntilIdle();
    EXPECT_TRUE(model.analyzingIDs().contains(id));
    EXPECT_TRUE(described.empty());

    // The new analysis's own recognition and description finish, with one description in all.
    h.settle();
    EXPECT_FALSE(model.analyzingIDs().contains(id));
    EXPECT_EQ(described.size(), 1u);
    EXPECT_EQ(item(1).imageDescription, QStringLiteral("A receipt."));
}

TEST_F(AppModelAnalysisTest, RemovingARecordStopsItsAnalysisAndTouchesNoOtherRecord)
{
    AppModel& model = started({record(1), record(2)});
    h.loop.runUntilIdle();
    // Removed after the loop has started both analyses but before any job has run.
    model.removeRecords({RecordBuilder::uuid(1)});
    EXPECT_FALSE(model.analyzingIDs().contains(RecordBuilder::uuid(1)));
    h.settle();
    EXPECT_EQ(model.items().size(), 1u);
    // Only 2.png is described, and neither gate is left holding a slot.
    EXPECT_EQ(described, std::vector<QUrl>{h.file(QStringLiteral("2.png"))});
    EXPECT_EQ(model.ocrGate().running(), 0);
    EXPECT_EQ(model.modelGate().running(), 0);
}

TEST_F(AppModelAnalysisTest, CopyTextJoinsTheRecognitionUnderWay)
{
    h.analyzer->texts.insert(h.file(QStringLiteral("1.png")), QStringLiteral("Total 42"));
    AppModel& model = started({record(1)});
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1);

    RecordingPasteboard pasteboard;
    std::optional<std::optional<PromptPreviewNotice>> notice;
    // The copy asks for text while the analysis's recognition is still pending. The runner still
    // holds one job and there is still one OCR task, so the copy waits on that recognition and
    // adds none.
    testing::spawnInto(h.loop, model.copyTextFromPrompt(RecordBuilder::uuid(1), pasteboard), &notice);
    h.loop.runUntilIdle();
    EXPECT_EQ(h.runner.pendingCount(), 1);
    EXPECT_EQ(model.ocrTasks().size(), 1);

    h.settle();
    // One recognition served both: the pasteboard gets its text once, and the record stores it.
    EXPECT_EQ(h.analyzer->recognitions, 1);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, PromptPreviewNotice::textCopied);
    ASSERT_EQ(pasteboard.writes.size(), 1u);
    EXPECT_EQ(pasteboard.writes[0].text, QStringLiteral("Total 42"));
    EXPECT_EQ(item(1).recognizedText, QStringLiteral("Total 42"));
}

// A decision with a typed name renames the file while the description waits for its slot: the
// analyzer is sent the file as it is named when it is asked, not the name the task began with.
TEST_F(AppModelAnalysisTest, ARenameWhileTheDescriptionWaitsSendsTheNewPath)
{
    int busyAnswers = 1;
    describe = [&](const QUrl&) -> ScreenshotAnalysisResult {
        if (busyAnswers-- > 0)
            throw AnalysisError::busy();
        return {QStringLiteral("A receipt."), QStringLiteral("receipt")};
    };
    // The rename first checks that the file at the path is the record's own.
    writeAll(h.file(QStringLiteral("2.png")).toLocalFile(), "2");
    // Identities are read from the real files, so the file written to 2.png is the one the rename
    // will check.
    h.fileIdentity = &FileIdentity::fromUrl;
    AppModel& model = started({record(1), record(2)});
    h.settle();
    // Only 1.png has been described, and it was answered busy; record 2's description waits at the
    // model gate.
    ASSERT_EQ(described, std::vector<QUrl>{h.file(QStringLiteral("1.png"))});
    ASSERT_EQ(model.modelGate().waiterCount(), 1);

    std::optional<bool> renamed;
    model.renameItem(RecordBuilder::uuid(2), QStringLiteral("Receipt"), AppModel::ErrorScope::inbox,
                     [&](bool kept) { renamed = kept; });
    h.settle();
    ASSERT_EQ(renamed, true);
    // The five-second busy wait passes. The last description the analyzer is sent names the
    // renamed file.
    h.loop.advance(5s);
    h.settle();

    EXPECT_EQ(described.back(), h.file(QStringLiteral("Receipt.png")));
    EXPECT_FALSE(item(2).analysisFailure);
    EXPECT_EQ(item(2).imageDescription, QStringLiteral("A receipt."));
}

TEST_F(AppModelAnalysisTest, ExtractTextStoresEmptyTextOnlyForAnImageReadWhole)
{
    enum class Meanwhile { nothing, analysisTurnedOff };
    struct Case {
        const char* name;
        std::optional<QString> text;
        bool unreadable;
        Meanwhile meanwhile;
        std::optional<QString> stored;
    };
    // A blank image that is read whole stores an empty string. A file cut short stores nothing,
    // and turning analysis off while the read is held also stores nothing.
    const Case cases[] = {
        {"text", QStringLiteral("Hello"), false, Meanwhile::nothing, QStringLiteral("Hello")},
        {"a blank image", std::nullopt, false, Meanwhile::nothing, QString()},
        {"a file cut short", std::nullopt, true, Meanwhile::nothing, std::nullopt},
        {"analysis turned off meanwhile", QStringLiteral("Hello"), false, Meanwhile::analysisTurnedOff, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        h.analyzer->texts.clear();
        h.analyzer->unreadableFiles.clear();
        const QUrl url = h.file(QStringLiteral("1.png"));
        if (c.text)
            h.analyzer->texts.insert(url, *c.text);
        if (c.unreadable)
            h.analyzer->unreadableFiles.insert(url);
        // The analyze preference starts off in the first three cases, so only Extract Text reads
        // the file. In the last case it starts on and is turned off while the read is held.
        h.preferences->setValue(QStringLiteral("quillfern.analyze"), c.meanwhile == Meanwhile::analysisTurnedOff);
        ScreenshotItem saved = record(1);
        saved.state = ScreenshotItem::State::permanent;
        AppModel& model = started({saved});

        run(model.extractText(saved.id));
        h.loop.runUntilIdle();
        ASSERT_EQ(h.runner.pendingCount(), 1);
        if (c.meanwhile == Meanwhile::analysisTurnedOff)
            model.setAnalyzeScreenshots(false);
        h.settle();

        EXPECT_EQ(item(1).recognizedText, c.stored);
        EXPECT_TRUE(model.ocrTasks().isEmpty());
        EXPECT_EQ(model.ocrGate().running(), 0);
    }
}

TEST_F(AppModelAnalysisTest, ExtractTextReadsNothingForARecordThatHasItsText)
{
    ScreenshotItem read = record(1);
    // An empty string, not an absent one: the record has been read already and nothing was found,
    // so Extract Text starts no recognition and the empty text stays.
    read.recognizedText = QString();
    read.state = ScreenshotItem::State::permanent;
    h.preferences->setValue(QStringLiteral("quillfern.analyze"), false);
    AppModel& model = started({read});
    run(model.extractText(read.id));
    h.settle();
    EXPECT_EQ(h.analyzer->recognitions, 0);
    EXPECT_EQ(item(1).recognizedText, QString());
}

} // namespace
} // namespace quillfern
