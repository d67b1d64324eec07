/*
 * Builds the factory the updater calls with itself as delegate. Each call assembles a
 * LiveSoftwareUpdateComponent's environment from the live main loop, one shared clock, the
 * captured preference store, a feed client for the captured feed settings, a presenter and a URL
 * opener. It reads the running version and build from the bundle info, then starts the component
 * before handing it over. The captured values live as long as the returned function, so the store
 * pointer given to each component stays valid while the factory exists.
 */
#include "app/SoftwareUpdaterLiveFactory.h"

#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/LiveMainLoop.h"
#include "platform/LiveSoftwareUpdateComponent.h"
#include "platform/LiveSoftwareUpdatePresenter.h"
#include "platform/QuillfernHelp.h"
#include "platform/UpdateBundleKeys.h"
#include "platform/UpdateFeedClient.h"

namespace quillfern {

UpdateFeedSettings UpdateFeedSettings::ofBuild()
{
    // Copies the build's constants into byte arrays; the third, empty member is caFile.
    return {QByteArray(bundle::kUpdateFeedUrl), QByteArray(bundle::kUpdatePublicKey), {}};
}

SoftwareUpdateComponentFactory liveSoftwareUpdateComponentFactory(std::shared_ptr<PreferenceStore> preferences,
                                                                  QVariantMap bundleInfo, UpdateFeedSettings feed)
{
    return [preferences = std::move(preferences), bundleInfo = std::move(bundleInfo),
            feed = std::move(feed)](SoftwareUpdateComponent::Delegate& delegate)
               -> std::unique_ptr<SoftwareUpdateComponent> {
        // One clock for the whole process, made on the first call and shared by every component
        // this factory makes.
        static const LiveClock clock;
        LiveSoftwareUpdateComponent::Environment environment;
        environment.mainLoop = &LiveMainLoop::shared();
        environment.clock = &clock;
        environment.preferences = preferences.get();
        environment.feed = std::make_unique<UpdateFeedClient>(LiveMainLoop::shared(), LiveBackgroundRunner::shared(),
                                                              feed.url, feed.publicKey, feed.caFile);
        environment.presenter = std::make_unique<LiveSoftwareUpdatePresenter>();
        environment.openUrl = [](const QUrl& url) { QuillfernHelp::openURL(url); };
        // A missing short version becomes an empty string rather than stopping the component from
        // being made.
        environment.currentVersion = BundleInfo::string(bundleInfo, BundleInfo::kShortVersion).value_or(QString());
        // CMake allows only a whole number here; anything else reads as 0, so any feed's build is newer.
        environment.currentBuild =
            BundleInfo::string(bundleInfo, BundleInfo::kVersion).value_or(QString()).trimmed().toULongLong();
        auto component = std::make_unique<LiveSoftwareUpdateComponent>(std::move(environment), delegate);
        component->start();
        return component;
    };
}

} // namespace quillfern
