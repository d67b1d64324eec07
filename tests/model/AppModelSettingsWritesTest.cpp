// Settings' Launch at Login and review shortcut, every bindable property written through
// setProperty, and the quit-event test.

#include "model/AppModel.h"
#include "model/QuitEvent.h"

#include "services/GlobalHotKeyError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using Status = LoginItemService::Status;

TEST(AppModelLaunchAtLogin, ShowsWhatTheSystemSaysAfterEveryAttempt)
{
    struct Case {
        const char* name;
        bool on;
        bool refuses;
        Status status;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"on", true, false, Status::enabled, std::nullopt},
        {"off", false, false, Status::notRegistered, std::nullopt},
        {"on, refused", true, true, Status::notRegistered, QString::fromUtf8("Couldn’t Turn On Launch at Login")},
        {"off, refused", false, true, Status::enabled, QString::fromUtf8("Couldn’t Turn Off Launch at Login")},
    };
    // Each case starts from the state opposite to the request, so every call is a real change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        h.loginItems->currentStatus = c.on ? Status::notRegistered : Status::enabled;
        if (c.refuses) {
            h.loginItems->registerError = LoginItemError{QStringLiteral("The autostart folder is read-only.")};
            // A refusal makes registering and unregistering fail with the same error.
            h.loginItems->unregisterError = h.loginItems->registerError;
        }
        AppModel& model = h.make();
        model.setLaunchAtLogin(c.on);
        // The status shown is what the service reports after the attempt, so a refused "on" stays
        // notRegistered. The error title names the direction of the change, and the message is the
        // service's text followed by fixed advice.
        EXPECT_EQ(model.loginItemStatus(), c.status);
        EXPECT_EQ(model.settingsError().has_value(), c.title.has_value());
        if (c.title) {
            EXPECT_EQ(model.settingsError()->title, *c.title);
            EXPECT_EQ(model.settingsError()->message,
                      QString::fromUtf8("The autostart folder is read-only. Check Quillfern in your desktop’s startup "
                                        "applications, then try again."));
        }
    }
}

TEST(AppModelReviewShortcut, ChangingItStoresAndRegistersItAndTheSameOneRetriesAFailure)
{
    ModelHarness h;
    AppModel& model = h.start();
    const QString key = QString::fromLatin1(HotKeyShortcut::preferenceKey);
    // Starting the model registers the stored shortcut (here the default) exactly once.
    ASSERT_EQ(h.hotKeys->registrations, 1);
    const HotKeyToken first = *model.hotKeyToken();

    // The same shortcut, registered fine: nothing happens, nothing is written.
    model.setHotKeyShortcut(HotKeyShortcut::defaultShortcut());
    EXPECT_EQ(h.hotKeys->registrations, 1);
    EXPECT_FALSE(h.preferences->value(key));

    const HotKeyShortcut other{12, 0x100000};
    h.hotKeys->onRegister = [](const HotKeyShortcut&) { throw GlobalHotKeyError::unavailable(QStringLiteral("Q")); };
    // When the new registration throws, the old token has already been unregistered. The new
    // shortcut is still stored and shown, an error is set, and there is no token.
    model.setHotKeyShortcut(other);
    EXPECT_EQ(h.hotKeys->unregistered, std::vector<HotKeyToken>{first});
    EXPECT_EQ(model.hotKeyShortcut(), other);
    EXPECT_TRUE(model.hotKeyError());
    EXPECT_FALSE(model.hotKeyToken());
    EXPECT_EQ(HotKeyShortcut::load(*h.preferences, key), other);

    // Chosen again after its registration failed: stored again and registered.
    h.hotKeys->onRegister = nullptr;
    // Because a failure is on record, picking the same shortcut again is not treated as a no-op;
    // it registers again and clears the error.
    model.setHotKeyShortcut(other);
    EXPECT_FALSE(model.hotKeyError());
    EXPECT_TRUE(model.hotKeyToken());

    // Cleared: JSON null, the old hot key gone.
    const HotKeyToken registered = *model.hotKeyToken();
    // Clearing the shortcut unregisters the live token and stores an explicit null. The key is
    // present in the store but loads as nullopt.
    model.setHotKeyShortcut(std::nullopt);
    EXPECT_EQ(h.hotKeys->unregistered.back(), registered);
    EXPECT_FALSE(model.hotKeyShortcut());
    EXPECT_FALSE(model.hotKeyToken());
    EXPECT_EQ(HotKeyShortcut::load(*h.preferences, key), std::nullopt);
    EXPECT_TRUE(h.preferences->value(key));
}

TEST(AppModelProperties, EveryPublishedPropertyCanBeBoundBothWays)
{
    ModelHarness h;
    AppModel& model = h.make();
    const QMetaObject& meta = *model.metaObject();
    const char* const names[] = {
        "items", "selectedItemIDs", "lastTemporaryDuration", "menuBarEnabled", "loginItemStatus", "showPopupThumbnail",
        "analyzeScreenshots", "analyzingIDs", "intelligenceUnavailability", "showsDeleteImmediately",
        "deletesChosenImmediately", "deletesExpiredImmediately", "popupAutoSaveEnabled", "popupAutoSaveSeconds",
        "screenshotNaming", "includesNonCaptureImages", "hotKeyShortcut", "hotKeyError", "promptError", "inboxError",
        "settingsError", "backgroundIssue", "watchFolderURL", "watcherStatus", "macOSScreenshotFolder",
        "lastScreenshotLocationChange", "watchFolderHasReceivedScreenshot", "dismissedLocationMismatchPath",
        "hasSeenWelcome", "unavailableItemIDs", "evictedItemIDs", "iCloudItemIDs", "downloadStates", "promptQueue",
        "promptFocusRequest", "promptContentGeneration", "promptWindowExtraction",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A property counts only if it is writable and its notify signal is named after it plus
        // "Changed".
        const int index = meta.indexOfProperty(name);
        ASSERT_GE(index, 0);
        const QMetaProperty property = meta.property(index);
        EXPECT_TRUE(property.isWritable());
        ASSERT_TRUE(property.hasNotifySignal());
        EXPECT_EQ(QByteArray(property.notifySignal().name()), QByteArray(name) + "Changed");
        // A value of the property's own type is taken by its setter.
        EXPECT_TRUE(model.setProperty(name, model.property(name)));
    }
}

TEST(AppModelProperties, AWriteThroughABindingHasTheSettersSideEffects)
{
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    h.records.writeRecords({RecordBuilder().id(id)});
    AppModel& model = h.start();

    // Writes through setProperty go through the setters, so they are clamped the same way (1
    // becomes 3, 1000 becomes 300) and written to the preferences.
    EXPECT_TRUE(model.setProperty("popupAutoSaveSeconds", 1));
    EXPECT_EQ(model.popupAutoSaveSeconds(), 3);
    EXPECT_EQ(h.preferences->integerValue(QStringLiteral("quillfern.popup-seconds")), 3);
    EXPECT_TRUE(model.setProperty("popupAutoSaveSeconds", 1000));
    EXPECT_EQ(h.preferences->integerValue(QStringLiteral("quillfern.popup-seconds")), 300);

    model.setPromptWindowExtraction(PromptWindowExtraction{id, PromptWindowExtraction::Phase::extracted(QRectF(0, 0, 4, 4))});
    EXPECT_TRUE(model.setProperty("showPopupThumbnail", false));
    EXPECT_FALSE(model.promptWindowExtraction());
    EXPECT_EQ(h.preferences->boolValue(QStringLiteral("quillfern.popup-thumbnail")), false);
    EXPECT_TRUE(model.setProperty("showPopupThumbnail", true));
    // Turning the thumbnail back on does not bring back the cleared extraction.
    EXPECT_FALSE(model.promptWindowExtraction());

    EXPECT_TRUE(model.setProperty("popupAutoSaveEnabled", true));
    // Enabling auto-save arms the countdown with the current setting, which is 300 after the write
    // above.
    EXPECT_EQ(model.popupAutoSaveScheduler().remaining(id), 300.0);

    (void)model.recordIndex();
    ASSERT_TRUE(model.hasRecordIndexCache());
    // Writing the items, even unchanged, drops the cached record index.
    EXPECT_TRUE(model.setProperty("items", QVariant::fromValue(model.items())));
    EXPECT_FALSE(model.hasRecordIndexCache());

    model.reportError(ScopedError::make(QStringLiteral("T"), QStringLiteral("M.")), AppModel::ErrorScope::prompt);
    const auto queue = model.promptQueue();
    EXPECT_TRUE(model.setProperty("promptError", QVariant::fromValue(std::optional<ScopedError>())));
    EXPECT_FALSE(model.promptError());
    // Clearing the prompt error through the binding leaves the prompt queue as it was.
    EXPECT_EQ(model.promptQueue(), queue);

    EXPECT_TRUE(model.setProperty("screenshotNaming", QVariant::fromValue(ScreenshotNaming::suggested)));
    EXPECT_EQ(h.preferences->stringValue(QStringLiteral("quillfern.popup-naming")), QStringLiteral("suggested"));
}

TEST(QuitEvent, OnlyTheSessionsQuitSkipsTheQuestion)
{
    const auto code = &fourCharacterCode;
    struct Case {
        const char* name;
        std::optional<QuitEvent> event;
        bool system;
    };
    const Case cases[] = {
        {"no event", std::nullopt, false},
        {"the session ends", QuitEvent::sessionEnding(), true},
        {"the reason as an attribute", QuitEvent{QuitEvent::coreEventClass, QuitEvent::quitEventID, false, true}, true},
        {"the person quits", QuitEvent::personQuitting(), false},
        {"another class", QuitEvent{code("misc"), QuitEvent::quitEventID, true, false}, false},
        {"another id", QuitEvent{QuitEvent::coreEventClass, code("oapp"), true, true}, false},
    };
    // Only a matching class and event id can count as a system quit. A case with a different class
    // or id gives false even when both trailing flags are set.
    for (const Case& c : cases)
        EXPECT_EQ(isSystemQuitEvent(c.event), c.system) << c.name;
    // The class constant is pinned to a fixed number, so any change to it fails here.
    EXPECT_EQ(QuitEvent::coreEventClass, 0x61657674u);
}

} // namespace
} // namespace quillfern
