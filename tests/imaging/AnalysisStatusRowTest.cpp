#include "imaging/AnalysisStatusRow.h"
#include "records/AnalysisFailureCode.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

QStringList labelTexts(const AnalysisStatusRow& row)
{
    QStringList texts;
    for (auto* label : row.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

QStringList buttonTexts(const AnalysisStatusRow& row)
{
    QStringList texts;
    for (auto* button : row.findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}

const QString kAnalyzing = QString::fromUtf8("Analyzing screenshot…");
const QString kUnavailable = QString::fromUtf8(
    "No local model server with a vision model is running, so there’s no description. Extract Text still works.");
const QString kBusyText =
    QString::fromUtf8("The on-device model was busy, so no description was created. You can rename the screenshot yourself.");

} // namespace

TEST(AnalysisStatusRow, ShowsTheFirstMatchingRule)
{
    using A = AnalysisAvailability;
    using S = AnalysisStatusSurface;
    struct Case {
        const char* name;
        std::optional<AnalysisFailureCode> failure;
        std::optional<bool> retryable;
        std::optional<QString> description;
        bool analyzing;
        A availability;
        S surface;
        bool action;
        QStringList texts;
        QStringList buttons;
    };
    const auto busy = AnalysisFailureCode::busy;
    const Case cases[] = {
        {"analysing beats failure and description", busy, true, QString("d"), true, A::enabled, S::inbox, true,
            {kAnalyzing}, {}},
        {"failure with retry", busy, std::nullopt, std::nullopt, false, A::enabled, S::inbox, true, {kBusyText},
            {"Analyze Again"}},
        {"failure not retryable", busy, false, std::nullopt, false, A::enabled, S::inbox, true, {kBusyText}, {}},
        {"failure while turned off", busy, true, std::nullopt, false, A::turnedOff, S::inbox, true, {kBusyText}, {}},
        {"failure without action", busy, true, std::nullopt, false, A::enabled, S::popup, false, {kBusyText}, {}},
        {"failure beats description", busy, true, QString("d"), false, A::enabled, S::inbox, true, {kBusyText},
            {"Analyze Again"}},
        {"description shows nothing", std::nullopt, std::nullopt, QString("d"), false, A::turnedOff, S::inbox, true,
            {}, {}},
        {"inbox, enabled, action", std::nullopt, std::nullopt, std::nullopt, false, A::enabled, S::inbox, true,
            {"No description yet."}, {"Analyze"}},
        {"inbox, enabled, no action", std::nullopt, std::nullopt, std::nullopt, false, A::enabled, S::inbox, false,
            {"No description yet."}, {}},
        {"popup, enabled", std::nullopt, std::nullopt, std::nullopt, false, A::enabled, S::popup, true, {}, {}},
        {"popup, turned off", std::nullopt, std::nullopt, std::nullopt, false, A::turnedOff, S::popup, false,
            {"Image analysis is off."}, {}},
        {"inbox, turned off", std::nullopt, std::nullopt, std::nullopt, false, A::turnedOff, S::inbox, true,
            {"Image analysis is off."}, {}},
        {"popup, unavailable", std::nullopt, std::nullopt, std::nullopt, false, A::unavailable, S::popup, true, {}, {}},
        {"inbox, unavailable", std::nullopt, std::nullopt, std::nullopt, false, A::unavailable, S::inbox, true,
            {kUnavailable}, {}},
    };
    AnalysisStatusRow row;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotItem item;
        item.analysisFailure = c.failure;
        item.analysisRetryable = c.retryable;
        item.imageDescription = c.description;
        // One row, rebuilt for every case: nothing of an earlier case may stay.
        row.setInputs(item, c.analyzing, c.availability, c.surface, c.action ? std::function<void()>([] {}) : nullptr);
        EXPECT_EQ(labelTexts(row), c.texts);
        EXPECT_EQ(buttonTexts(row), c.buttons);
        EXPECT_EQ(row.isEmpty(), c.texts.isEmpty());
        for (auto* label : row.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(AnalysisStatusRow, ButtonsRunTheActionAndTheUnavailableTextWraps)
{
    AnalysisStatusRow row;
    int runs = 0;
    ScreenshotItem item;
    row.setInputs(item, false, AnalysisAvailability::enabled, AnalysisStatusSurface::inbox, [&] {
        ++runs;
        // The caller rebuilds the row from inside the click, as the model's change does.
        ScreenshotItem analysing;
        row.setInputs(analysing, true, AnalysisAvailability::enabled, AnalysisStatusSurface::inbox, nullptr);
    });
    auto buttons = row.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(labelTexts(row), QStringList{kAnalyzing});
    EXPECT_EQ(row.accessibleName(), kAnalyzing);

    row.setInputs(item, false, AnalysisAvailability::unavailable, AnalysisStatusSurface::inbox, nullptr);
    const int wide = row.heightForWidth(900);
    const int narrow = row.heightForWidth(160);
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, wide);
}
