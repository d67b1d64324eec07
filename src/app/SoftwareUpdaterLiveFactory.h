#pragma once

#include "platform/PreferenceStore.h"
#include "platform/SoftwareUpdateComponent.h"

#include <QByteArray>
#include <QVariantMap>

#include <memory>

namespace quillfern {

// Where the update feed is and the key that signs it.
struct UpdateFeedSettings {
    QByteArray url;
    QByteArray publicKey;
    // A PEM file of the only certificate authorities trusted, in place of the system's; empty in
    // the program, which trusts the system's.
    QByteArray caFile;

    // The feed and key this build carries.
    static UpdateFeedSettings ofBuild();
};

// Makes the program's own update component, started: the feed and key of `feed`, the live main
// loop, clock and worker, its windows, and the browser for a download page. `preferences` is the
// store the model keeps its preferences in (one store per file), kept alive with the factory.
SoftwareUpdateComponentFactory liveSoftwareUpdateComponentFactory(std::shared_ptr<PreferenceStore> preferences,
                                                                  QVariantMap bundleInfo,
                                                                  UpdateFeedSettings feed = UpdateFeedSettings::ofBuild());

} // namespace quillfern
