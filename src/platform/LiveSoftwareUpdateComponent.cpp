#include "platform/LiveSoftwareUpdateComponent.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <cmath>
#include <utility>

namespace quillfern {

namespace {

QString couldNotCheckTitle()
{
    //: Title of the alert after a check for updates that the person asked for could not tell whether a newer version exists.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Check for Updates"));
}

QString unreachableMessage()
{
    //: Message of the “Couldn’t Check for Updates” alert when the update server gave no usable answer (no network, a secure-connection failure, an error status, a redirect, a reply too large or too slow).
    return localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Quillfern couldn’t reach its update server. Check your internet connection, then try again."));
}

QString proxyMessage(const QString& proxy)
{
    //: Message of the “Couldn’t Check for Updates” alert when the proxy set for this computer (https_proxy) could not be reached or refused the connection. %@ is the proxy’s host and port.
    return localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Quillfern couldn’t reach its update server through the proxy %@. Check the proxy settings (https_proxy), then try again."),
        {proxy});
}

QString refusedMessage()
{
    //: Message of the “Couldn’t Check for Updates” alert when the update information was not signed by Quillfern’s key or could not be read, so no update was offered.
    return localized(QT_TRANSLATE_NOOP(
        "Quillfern", "The update information couldn’t be verified, so nothing was offered. Try again later."));
}

QString upToDateTitle()
{
    //: Title of the alert after a check for updates that the person asked for found no newer version.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "You’re Up to Date"));
}

QString upToDateMessage(const QString& currentVersion)
{
    //: Message of the “You’re Up to Date” alert. %@ is the version of Quillfern that is running, such as 1.4.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern %@ is the newest version."), {currentVersion});
}

double intervalSeconds()
{
    return std::chrono::duration<double>(LiveSoftwareUpdateComponent::kCheckInterval).count();
}

} // namespace

LiveSoftwareUpdateComponent::LiveSoftwareUpdateComponent(Environment environment, Delegate& delegate, QObject* parent)
    : SoftwareUpdateComponent(parent)
    , environment_(std::move(environment))
    , delegate_(delegate)
{
    assertMainThread();
    automatic_ = environment_.preferences->boolValue(QString::fromLatin1(kAutomaticChecksKey)).value_or(true);
    publishedCanCheck_ = canCheckForUpdates();
}

LiveSoftwareUpdateComponent::~LiveSoftwareUpdateComponent()
{
    nextCheck_.cancel();
}

bool LiveSoftwareUpdateComponent::isConfigured() const
{
    return environment_.feed && environment_.feed->isConfigured();
}

bool LiveSoftwareUpdateComponent::canCheckForUpdates() const
{
    return isConfigured() && !isBusy();
}

void LiveSoftwareUpdateComponent::start()
{
    assertMainThread();
    if (started_)
        return;
    started_ = true;
    checkIfDue();
}

void LiveSoftwareUpdateComponent::checkForUpdates()
{
    assertMainThread();
    // What the program lent for this request is given back by the end of the window already open.
    if (interacting_)
        return;
    if (!isConfigured()) {
        showAlert(couldNotCheckTitle(), refusedMessage());
        return;
    }
    checkIsByHand_ = true;
    if (!checking_)
        startCheck();
}

void LiveSoftwareUpdateComponent::setAutomaticallyChecksForUpdates(bool checks)
{
    assertMainThread();
    if (checks == automatic_)
        return;
    automatic_ = checks;
    environment_.preferences->setValue(QString::fromLatin1(kAutomaticChecksKey), checks);
    // Kept even where no check can run; what is announced is what the component will do.
    emit automaticallyChecksForUpdatesChanged(automaticallyChecksForUpdates());
    if (checks)
        checkIfDue();
    else
        nextCheck_.cancel();
}

std::optional<double> LiveSoftwareUpdateComponent::lastCheck() const
{
    const QString key = QString::fromLatin1(kLastCheckKey);
    std::optional<double> seconds = environment_.preferences->doubleValue(key);
    if (!seconds) {
        if (const auto whole = environment_.preferences->integerValue(key))
            seconds = static_cast<double>(*whole);
    }
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return seconds;
}

Duration LiveSoftwareUpdateComponent::untilDue() const
{
    const auto last = lastCheck();
    if (!last)
        return Duration::zero();
    const double elapsed = environment_.clock->now().unixSeconds() - *last;
    // A last check in the future means the clock was set back; waiting for it could take years.
    if (elapsed < 0 || elapsed >= intervalSeconds())
        return Duration::zero();
    return secondsToDuration(intervalSeconds() - elapsed);
}

void LiveSoftwareUpdateComponent::checkIfDue()
{
    if (started_ && automatic_ && isConfigured() && !isBusy() && untilDue() == Duration::zero()) {
        nextCheck_.cancel();
        startCheck();
    } else {
        armNextCheck();
    }
}

void LiveSoftwareUpdateComponent::armNextCheck()
{
    nextCheck_.cancel();
    if (!started_ || !automatic_ || !isConfigured())
        return;
    armAfter(untilDue());
}

void LiveSoftwareUpdateComponent::armAfter(Duration delay)
{
    QPointer<LiveSoftwareUpdateComponent> self(this);
    nextCheck_ = environment_.mainLoop->after(delay, [self] {
        if (self)
            self->scheduledCheckFell();
    });
}

void LiveSoftwareUpdateComponent::scheduledCheckFell()
{
    nextCheck_ = {};
    if (isBusy()) {
        armAfter(kCheckInterval);
        return;
    }
    startCheck();
}

void LiveSoftwareUpdateComponent::startCheck()
{
    checking_ = true;
    publishCanCheck();
    QPointer<LiveSoftwareUpdateComponent> self(this);
    environment_.feed->fetch([self](UpdateFeedSource::Result result) {
        if (self)
            self->finishCheck(std::move(result));
    });
}

void LiveSoftwareUpdateComponent::finishCheck(UpdateFeedSource::Result result)
{
    checking_ = false;
    const bool byHand = std::exchange(checkIsByHand_, false);
    environment_.preferences->setValue(QString::fromLatin1(kLastCheckKey), environment_.clock->now().unixSeconds());
    armNextCheck();

    using Kind = UpdateFeedSource::Result::Kind;
    if (result.kind == Kind::verified && result.feed && result.feed->isUpdateFor(environment_.currentBuild)) {
        offer(*result.feed);
        return;
    }
    if (result.kind != Kind::verified)
        delegate_.updaterDidAbortWithError();
    if (!byHand) {
        publishCanCheck();
        return;
    }
    switch (result.kind) {
    case Kind::verified:
        showAlert(upToDateTitle(), upToDateMessage(environment_.currentVersion));
        break;
    case Kind::unreachable:
        showAlert(couldNotCheckTitle(), result.proxy.isEmpty() ? unreachableMessage() : proxyMessage(result.proxy));
        break;
    case Kind::refused:
        showAlert(couldNotCheckTitle(), refusedMessage());
        break;
    }
}

void LiveSoftwareUpdateComponent::offer(const UpdateFeed& feed)
{
    interacting_ = true;
    publishCanCheck();
    delegate_.userInterfaceWillShowUpdate();
    QPointer<LiveSoftwareUpdateComponent> self(this);
    environment_.presenter->showOffer({feed.version, environment_.currentVersion, feed.notes},
                                      [self, page = feed.downloadPage](bool openDownloadPage) {
                                          if (!self)
                                              return;
                                          if (openDownloadPage && self->environment_.openUrl)
                                              self->environment_.openUrl(page);
                                          self->endInteraction();
                                      });
}

void LiveSoftwareUpdateComponent::showAlert(const QString& title, const QString& message)
{
    interacting_ = true;
    publishCanCheck();
    delegate_.userInterfaceWillShowModalAlert();
    QPointer<LiveSoftwareUpdateComponent> self(this);
    environment_.presenter->showAlert(title, message, [self] {
        if (self)
            self->endInteraction();
    });
}

void LiveSoftwareUpdateComponent::endInteraction()
{
    interacting_ = false;
    delegate_.userInterfaceWillEndInteraction();
    publishCanCheck();
}

void LiveSoftwareUpdateComponent::publishCanCheck()
{
    const bool canCheck = canCheckForUpdates();
    if (canCheck == publishedCanCheck_)
        return;
    publishedCanCheck_ = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace quillfern
