#pragma once

#include "platform/LogindNames.h"
#include "platform/SystemEvents.h"
#include "support/LoginManagerStandIn.h"
#include "support/PrivateBusPeers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>

namespace quillfern {

// A D-Bus signal with its arguments.
inline QDBusMessage busSignal(const QString& path, const QString& interface, const QString& name,
                              const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    return message;
}

// A private bus on which one connection plays logind and both screen savers, another is a
// stranger sending the same signals, and a third is where system events listen.
class SystemEventsBus : public ::testing::Test {
protected:
    static inline const QString freedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString gnomeSaver = QStringLiteral("org.gnome.ScreenSaver");

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(peers.start(&error)) << error.toStdString();
        login = &peers.connect(QStringLiteral("quillfern-test-login"));
        stranger = &peers.connect(QStringLiteral("quillfern-test-stranger"));
        receiver = &peers.connect(QStringLiteral("quillfern-test-receiver"));
        ASSERT_TRUE(login->registerService(logind::service));
        ASSERT_TRUE(login->registerService(freedesktopSaver));
        ASSERT_TRUE(login->registerService(gnomeSaver));
        ASSERT_TRUE(login->registerObject(logind::managerPath, &manager, QDBusConnection::ExportAllSlots));
    }

    // Events listening on the private bus for both the system and the session bus, once its
    // session lookup has finished.
    std::unique_ptr<SystemEvents> listen()
    {
        auto events = std::make_unique<SystemEvents>(*receiver, *receiver);
        bool finished = false;
        QObject::connect(events.get(), &SystemEvents::sessionLookupFinished, [&finished] { finished = true; });
        EXPECT_TRUE(waitUntil([&finished] { return finished; })) << "the session lookup did not finish";
        return events;
    }

    PrivateBusPeers peers;
    QDBusConnection* login = nullptr;
    QDBusConnection* stranger = nullptr;
    QDBusConnection* receiver = nullptr;
    LoginManagerStandIn manager;
};

} // namespace quillfern
