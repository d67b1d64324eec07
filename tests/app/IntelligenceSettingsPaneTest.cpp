/*
 * Tests the Intelligence settings pane in two ways. A table checks the static mapping from an
 * optional analysis error to an optional note, with no window involved. A second test drives the
 * real pane through SettingsHarness: it opens the window, selects the Intelligence tab and settles
 * before reading any widget, then checks that the note and the analysis toggle follow the model.
 */
#include "app/IntelligenceSettingsPane.h"
#include "app/SettingsLabel.h"
#include "platform/SymbolIcon.h"
#include "support/SettingsHarness.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using Reason = AnalysisError::Unavailability;
using Note = IntelligenceSettingsPane::Note;

TEST(IntelligenceSettingsPane, TheNoteFollowsWhyTheModelCannotDescribe)
{
    // Each row holds an availability state and either the exact Note expected from note() or
    // nullopt where no note should appear.
    struct Case {
        const char* name;
        std::optional<AnalysisError> unavailability;
        std::optional<Note> note;
    };
    // Only the three unavailability reasons give a note; busy and other errors give none, just
    // like available. Of the three, only the getting-ready row expects the last Note field to be
    // true.
    const Case cases[] = {
        {"available", std::nullopt, std::nullopt},
        {"turned off", AnalysisError::unavailable(Reason::appleIntelligenceNotEnabled),
         Note{QStringLiteral("The local model server is turned off, so screenshots aren’t described. Text extraction still works."),
              QStringLiteral("exclamationmark.triangle"), false}},
        {"getting ready", AnalysisError::unavailable(Reason::modelNotReady),
         Note{QStringLiteral("The local model server has no vision model yet. Descriptions start once one is installed."),
              QStringLiteral("arrow.down.circle"), true}},
        {"not eligible", AnalysisError::unavailable(Reason::deviceNotEligible),
         Note{QStringLiteral("No local model server is running on this computer, so screenshots aren’t described. Text "
                             "extraction still works."),
              QStringLiteral("exclamationmark.triangle"), false}},
        {"busy", AnalysisError::busy(), std::nullopt},
        {"another error", AnalysisError::invalidResponse(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Note> note = IntelligenceSettingsPane::note(c.unavailability);
        EXPECT_EQ(note, c.note);
        // Every expected symbol name must resolve to a non-null icon, so a note naming a symbol
        // that is not in the icon set fails here.
        if (note) {
            EXPECT_FALSE(SymbolIcon(note->symbol).isNull());
        }
    }
}

TEST(IntelligenceSettingsPane, TheNoteShowsWhateverTheToggleSays)
{
    SettingsHarness h;
    // The unavailability and the switched-off toggle are set before the window opens, so the pane
    // reads both while it is being built.
    h.harness.analyzer->unavailable = AnalysisError::unavailable(Reason::appleIntelligenceNotEnabled);
    h.model().setAnalyzeScreenshots(false);
    h.open();
    h.view().setCurrentTab(SettingsView::Tab::intelligence);
    h.settle();
    IntelligenceSettingsPane& pane = *h.view().intelligencePane();
    EXPECT_FALSE(pane.analyzeToggle()->isChecked());
    // ASSERT rather than EXPECT, because the steps below act on this label.
    ASSERT_TRUE(pane.noteLabel()->isVisible()) << "read again as the window opened";
    EXPECT_EQ(pane.noteLabel()->symbol(), QStringLiteral("exclamationmark.triangle"));
    h.saveWindow(QStringLiteral("intelligence-turned-off"));

    // One click turns analysis on, and the change must reach both the model and the stored
    // preference.
    pane.analyzeToggle()->click();
    EXPECT_TRUE(h.model().analyzeScreenshots());
    EXPECT_EQ(h.harness.preferences->boolValue(QStringLiteral("quillfern.analyze")), true);

    // Clearing the stub's error changes nothing on screen by itself; the model must be asked to
    // refresh, and pending work settled, before the note hides.
    h.harness.analyzer->unavailable.reset();
    h.model().refreshIntelligenceAvailability();
    h.settle();
    EXPECT_FALSE(pane.noteLabel()->isVisible());
}

} // namespace
} // namespace quillfern
