/*
 * Turns the settings model's inputs into one notice and keeps that notice in step. Content::of
 * picks the kind and folders. setInputs compares the result with the last content, updates a
 * notice of the same kind in place, and otherwise replaces it with one from build. It then shows
 * or hides the row by whether anything was built. Button lambdas call the host's actions, each
 * checked for being set first.
 */
#include "app/ScreenshotLocationRow.h"

#include "app/ScreenshotLocationChanged.h"
#include "app/ScreenshotLocationMismatch.h"
#include "app/SettingsAccessibility.h"
#include "app/SettingsForm.h"
#include "app/SettingsLabel.h"
#include "platform/Localization.h"

#include <QVBoxLayout>

namespace quillfern {

ScreenshotLocationRow::Content ScreenshotLocationRow::Content::of(const Inputs& inputs)
{
    // A recorded change outranks any match result, so it shows even while the folders differ.
    if (inputs.recentChange)
        return {Kind::changed, inputs.recentChange->folder, std::nullopt, true, std::nullopt};
    switch (inputs.match.kind) {
    case ScreenshotFolderMatch::Kind::differs:
        // With differs and canPointMacOSHere false, watchFolder is left empty, so no Save
        // Screenshots Here line is built, yet watchedForNames keeps the watched folder for telling
        // names apart; a missing url becomes an empty QUrl.
        return {Kind::mismatch, inputs.match.url.value_or(QUrl()), inputs.canPointMacOSHere ? inputs.watchFolder : std::nullopt,
                inputs.toolHasLocationSetting, inputs.watchFolder};
    case ScreenshotFolderMatch::Kind::matches:
        return {Kind::matches, {}, std::nullopt, true, std::nullopt};
    case ScreenshotFolderMatch::Kind::unknown:
        break;
    }
    return {};
}

ScreenshotLocationRow::ScreenshotLocationRow(MainLoop& loop, Actions actions, QWidget* parent)
    : QWidget(parent)
    , loop_(loop)
    , actions_(std::move(actions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void ScreenshotLocationRow::setInputs(const Inputs& inputs)
{
    const Content next = Content::of(inputs);
    // Equal content is skipped only when a notice already shows it or there is nothing to show, so
    // the first nothing input leaves the row hidden as the constructor left it.
    if (next == content_ && (shown_ || next.kind == Content::Kind::nothing))
        return;
    const bool sameKind = next.kind == content_.kind && shown_;
    content_ = next;
    if (sameKind) {
        // Same kind with a notice shown: passing new folders keeps the loaded names. A matches
        // line never gets here, since its content never differs from the last.
        if (auto* mismatch = qobject_cast<ScreenshotLocationMismatch*>(shown_)) {
            mismatch->setFolders(content_.folder, content_.watchFolder);
            mismatch->setHintShown(content_.showsHint);
            mismatch->setWatchedFolderForNames(content_.watchedForNames);
        }
        else if (auto* changed = qobject_cast<ScreenshotLocationChanged*>(shown_))
            changed->setFolder(content_.folder);
        return;
    }
    if (shown_) {
        // Later: the row may be changed from inside one of the notice's own buttons.
        shown_->hide();
        shown_->deleteLater();
        shown_ = nullptr;
    }
    shown_ = build();
    if (shown_)
        layout()->addWidget(shown_);
    SettingsForm::setRowShown(this, shown_ != nullptr);
}

QWidget* ScreenshotLocationRow::build()
{
    switch (content_.kind) {
    case Content::Kind::changed:
        return new ScreenshotLocationChanged(
            loop_, content_.folder,
            [this] {
                if (actions_.undoChange)
                    actions_.undoChange();
            },
            [this] {
                if (actions_.dismissChange)
                    actions_.dismissChange();
            });
    case Content::Kind::mismatch: {
        auto* notice = new ScreenshotLocationMismatch(
            loop_, content_.folder, content_.watchFolder,
            [this] {
                // Reads content_.folder at click time, so after an in-place update it passes the
                // newest folder.
                if (actions_.useMacOSFolder)
                    actions_.useMacOSFolder(content_.folder);
            },
            [this] {
                if (actions_.saveScreenshotsHere)
                    actions_.saveScreenshotsHere();
            });
        notice->setHintShown(content_.showsHint);
        notice->setWatchedFolderForNames(content_.watchedForNames);
        return notice;
    }
    case Content::Kind::matches: {
        //: Settings > Screenshots, when the watched folder is the one the screenshot tool saves to.
        auto* line = new SettingsLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Matches where macOS saves screenshots")),
                                       QStringLiteral("checkmark.circle"), SettingsLabel::tint(QPalette::PlaceholderText));
        line->setSecondary(true);
        SettingsAccessibility::makeCombinedElement(line);
        return line;
    }
    case Content::Kind::nothing:
        break;
    }
    return nullptr;
}

} // namespace quillfern
