#include "app/AboutView.h"
#include "app/AcknowledgmentsView.h"
#include "app/FixedWindow.h"
#include "app/WebLinks.h"
#include "platform/BundleInfo.h"
#include "support/Artifacts.h"
#include "support/LastGuard.h"
#include "support/RecordingUrlHandler.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// Builds a bundle map where an invalid QVariant leaves its key out altogether, so a missing key
// can be told apart from an empty or blank string.
QVariantMap bundle(QVariant shortVersion, QVariant build)
{
    QVariantMap info;
    if (shortVersion.isValid())
        info.insert(QString::fromLatin1(BundleInfo::kShortVersion), shortVersion);
    if (build.isValid())
        info.insert(QString::fromLatin1(BundleInfo::kVersion), build);
    return info;
}

TEST(AboutContent, TheVersionLineComesFromTrimmedStrings)
{
    struct Case {
        const char* name;
        QVariant shortVersion;
        QVariant build;
        const char* line;
    };
    // Each value is trimmed first. The short version must be a non-blank string or the whole line
    // is empty, while a build that is not a non-blank string only drops the bracketed part. The
    // last case shows the strings are never used as format patterns.
    const Case cases[] = {
        {"both", QStringLiteral(" 1.2 "), QStringLiteral("34"), "Version 1.2 (Build 34)"},
        {"no build", QStringLiteral("1.2"), QVariant(), "Version 1.2"},
        {"empty build", QStringLiteral("1.2"), QStringLiteral(""), "Version 1.2"},
        {"blank build", QStringLiteral("1.2"), QStringLiteral(" \n\t"), "Version 1.2"},
        {"build not a string", QStringLiteral("1.2"), QVariant(34), "Version 1.2"},
        {"no short version", QVariant(), QStringLiteral("34"), ""},
        {"blank short version", QStringLiteral("  "), QStringLiteral("34"), ""},
        {"short version not a string", QVariant(1.2), QStringLiteral("34"), ""},
        {"line breaks around both", QStringLiteral("\n2.0\n"), QStringLiteral("\r\n7 "), "Version 2.0 (Build 7)"},
        {"placeholders stay text", QStringLiteral("%@"), QStringLiteral("%1"), "Version %@ (Build %1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutContent::versionLine(bundle(c.shortVersion, c.build)), QString::fromUtf8(c.line)) << c.name;
}

TEST(AboutContent, TheCopyrightIsShownAsItStandsWhenItIsAString)
{
    const QString key = QString::fromLatin1(BundleInfo::kCopyright);
    struct Case {
        const char* name;
        QVariant value;
        std::optional<QString> copyright;
    };
    const Case cases[] = {
        {"a string", QStringLiteral(" © 2025 Verrowdale "), QStringLiteral(" © 2025 Verrowdale ")},
        {"empty", QStringLiteral(""), QString()},
        {"missing", QVariant(), std::nullopt},
        {"a number", QVariant(2025), std::nullopt},
    };
    for (const Case& c : cases) {
        QVariantMap info;
        if (c.value.isValid())
            info.insert(key, c.value);
        EXPECT_EQ(AboutContent::fromBundle(info).copyright, c.copyright) << c.name;
    }
    const AboutContent built = AboutContent::fromMainBundle();
    EXPECT_TRUE(built.version.startsWith(QStringLiteral("Version "))) << built.version.toStdString();
    EXPECT_TRUE(built.copyright.has_value());
}

// The window's lines: "versionLine" and "copyright" are there only when they have something to show.
TEST(AboutView, ShowsTheLinesItHasAndLinksWithTheirAddresses)
{
    struct Case {
        const char* name;
        AboutContent content;
        bool version;
        bool copyright;
    };
    const Case cases[] = {
        {"both", {QStringLiteral("Version 1.2 (Build 34)"), QStringLiteral("© Verrowdale")}, true, true},
        {"empty copyright", {QStringLiteral("Version 1.2"), QString()}, true, true},
        {"neither", {QString(), std::nullopt}, false, false},
        {"markup stays text", {QStringLiteral("<b>Version</b>"), QStringLiteral("<i>x</i>")}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AboutView view(c.content);
        const auto* version = view.findChild<QLabel*>(QStringLiteral("versionLine"));
        const auto* copyright = view.findChild<QLabel*>(QStringLiteral("copyright"));
        EXPECT_EQ(version != nullptr, c.version);
        EXPECT_EQ(copyright != nullptr, c.copyright);
        if (version) {
            EXPECT_EQ(version->text(), c.content.version);
            EXPECT_EQ(version->textFormat(), Qt::PlainText);
            EXPECT_TRUE(version->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) << "it can be copied";
        }
        if (copyright) {
            EXPECT_EQ(copyright->text(), *c.content.copyright);
            EXPECT_EQ(copyright->textFormat(), Qt::PlainText);
        }
    }

    // A default view must carry exactly three link buttons, in the order website, support,
    // privacy.
    AboutView view;
    QList<AboutLinkButton*> links = view.findChildren<AboutLinkButton*>();
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0]->url(), WebLinks::websiteURL());
    EXPECT_EQ(links[1]->url(), WebLinks::supportPageURL());
    EXPECT_EQ(links[2]->url(), WebLinks::privacyPageURL());
    // The site's page where the build names a site, else the help the program carries.
    EXPECT_TRUE(links[2]->url().toString().endsWith(QStringLiteral("/privacy.html")) || links[2]->url().isLocalFile())
        << links[2]->url().toString().toStdString();
    // The handler is made before the clicks, and after the loop it must hold each click's URL in
    // button order.
    RecordingUrlHandler handler;
    for (AboutLinkButton* link : links) {
        EXPECT_EQ(link->toolTip(), link->url().toString()) << "the tooltip is the full address";
        // Each link must read to assistive tools as a link whose accessible name is its visible
        // text.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), link->text());
        link->click();
    }
    EXPECT_EQ(handler.opened, (QList<QUrl>{WebLinks::websiteURL(), WebLinks::supportPageURL(), WebLinks::privacyPageURL()}));
}

TEST(AboutView, TheWindowIsFixedWithOnlyItsCloseButton)
{
    AboutView view;
    // configureFixedWindow pins both the minimum and maximum size to kSize, so the shown size must
    // be exactly 380 by 292 and the window cannot be resized.
    configureFixedWindow(view, AboutView::kSize);
    view.show();
    EXPECT_EQ(view.size(), QSize(380, 292));
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
    const Qt::WindowFlags flags = view.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint)) << "the window manager's title bar stays";
    EXPECT_EQ(view.windowTitle(), QStringLiteral("About Quillfern"));
}

TEST(AboutView, AcknowledgmentsOpenUnderTheButtonAndCloseByThemselves)
{
    // A real icon is set so the saved screenshot matches what a person sees; it is cleared at the
    // end so later tests start without it.
    QApplication::setWindowIcon(*BundleInfo::applicationIcon(BundleInfo::main()));
    AboutView view;
    configureFixedWindow(view, AboutView::kSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    testing::saveArtifact(view.grab().toImage(), QStringLiteral("app"), QStringLiteral("about"));

    AboutLinks& links = *view.links();
    EXPECT_FALSE(links.showsAcknowledgments());
    links.acknowledgmentsButton()->click();
    ASSERT_TRUE(links.showsAcknowledgments());
    AcknowledgmentsView* popover = links.acknowledgments();
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(popover->width(), 260);
    QToolButton* button = links.acknowledgmentsButton();
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect available = button->screen()->availableGeometry();
    // It hangs from the button's lower edge, or stands on its upper one where the screen ends first
    // (its frame may add a pixel or two), and stays on the screen.
    const QPoint placed = AcknowledgmentsView::placement(buttonRect, popover->size(), available);
    // The popover's top may sit up to four pixels below the computed point to allow for its frame,
    // but never above it.
    EXPECT_GE(popover->geometry().top(), placed.y());
    EXPECT_LE(popover->geometry().top(), placed.y() + 4);
    EXPECT_TRUE(available.contains(popover->geometry()));
    // A second click must not open another popover: the same object stays the one shown.
    links.acknowledgmentsButton()->click();
    EXPECT_EQ(links.acknowledgments(), popover) << "one at a time";

    // The window with its popover, as a person sees them together.
    QImage picture = view.grab().toImage();
    const QRect inWindow(view.mapFromGlobal(popover->pos()), popover->size());
    // The canvas grows to cover any part of the popover that reaches past the window, and that
    // extra area starts transparent.
    QImage both(picture.size().expandedTo(QSize(inWindow.right() + 1, inWindow.bottom() + 1)), QImage::Format_ARGB32);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, picture);
    painter.drawImage(inWindow.topLeft(), popover->grab().toImage());
    painter.end();
    testing::saveArtifact(both, QStringLiteral("app"), QStringLiteral("about-acknowledgments"));

    QTest::keyClick(popover, Qt::Key_Escape);
    // Pending deferred deletions are run before the check, so a close that removes the popover on
    // a later turn has taken effect.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(links.showsAcknowledgments());
    QApplication::setWindowIcon(QIcon());
}

// Under its button, else above it, and always inside the screen's free area: on a 1366 by 768
// screen with the About window low down, its last lines stay on screen.
TEST(Acknowledgments, StaysInsideTheScreensAvailableArea)
{
    const QRect screen(0, 0, 1366, 740); // a panel takes the bottom 28 pixels
    const QSize size(260, 420);
    struct Case {
        const char* name;
        QRect button;
        QPoint expected;
    };
    // Traced with the 260 by 420 popover: the centred x is 500 + 60 - 130 = 430. Below the button
    // it starts at 100 + 24 = 124 and ends at 544, inside 740. From 600 it would end at 1044, so
    // it goes above, at 600 - 420 = 180. From 300 neither 744 below nor -120 above fits, so it is
    // pushed up to 740 - 420 = 320. At the right edge 1200 + 260 passes 1366, so x becomes 1106.
    // At the left edge -140 becomes 0.
    const Case cases[] = {
        {"room below: centred under the button", QRect(500, 100, 120, 24), QPoint(430, 124)},
        {"no room below: above", QRect(500, 600, 120, 24), QPoint(430, 180)},
        {"room neither way: shifted up into the area", QRect(500, 300, 120, 24), QPoint(430, 320)},
        {"at the right edge: moved in", QRect(1300, 100, 60, 24), QPoint(1106, 124)},
        {"at the left edge: moved in", QRect(-40, 100, 60, 24), QPoint(0, 124)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint placed = AcknowledgmentsView::placement(c.button, size, screen);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(screen.contains(QRect(placed, size)));
    }
    // Taller than the area: it starts at its top.
    EXPECT_EQ(AcknowledgmentsView::placement(QRect(500, 300, 120, 24), QSize(260, 900), screen), QPoint(430, 0));
}

TEST(Acknowledgments, EveryLibraryTheProgramLinksIsNamed)
{
    QProcess readelf;
    // readelf -d prints the program's dynamic section, where each NEEDED entry names a shared
    // object the loader must find; the pattern captures the name inside the brackets.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(QUILLFERN_PROGRAM)});
    ASSERT_TRUE(readelf.waitForFinished(testing::kLastGuardMs));
    ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    // The C and C++ runtime and the loader come with the system and are not acknowledged one by one.
    const QStringList runtime{QStringLiteral("libc.so"), QStringLiteral("libm.so"), QStringLiteral("libstdc++.so"),
                              QStringLiteral("libgcc_s.so"), QStringLiteral("ld-linux"), QStringLiteral("libpthread.so"),
                              QStringLiteral("libdl.so"), QStringLiteral("librt.so")};
    int libraries = 0;
    for (auto match = needed.globalMatch(dynamic); match.hasNext();) {
        const QString object = match.next().captured(1);
        ++libraries;
        // Names are matched by prefix, so a versioned name such as one ending in .so.6 still
        // matches its entry.
        if (std::any_of(runtime.begin(), runtime.end(), [&](const QString& prefix) { return object.startsWith(prefix); }))
            continue;
        // A library passes when any acknowledged entry lists a prefix that its name starts with.
        const bool named = std::any_of(acknowledgedLibraries().begin(), acknowledgedLibraries().end(),
                                       [&](const AcknowledgedLibrary& library) {
                                           return std::any_of(library.sharedObjectPrefixes.begin(),
                                                              library.sharedObjectPrefixes.end(),
                                                              [&](const QString& prefix) { return object.startsWith(prefix); });
                                       });
        EXPECT_TRUE(named) << object.toStdString() << " is linked but not acknowledged";
    }
    // Runtime libraries are counted too, so this bound shows the output was really parsed, not
    // that many libraries were acknowledged.
    EXPECT_GT(libraries, 5) << dynamic.toStdString();

    // Every library named has its licence in the help.
    QFile licences(QStringLiteral(QUILLFERN_SOURCE_DIR) + QStringLiteral("/resources/help/licenses.html"));
    ASSERT_TRUE(licences.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(licences.readAll());
    for (const AcknowledgedLibrary& library : acknowledgedLibraries()) {
        // An entry whose name joins several libraries with a comma and a space needs a heading for
        // each part, found as its text right after an opening h2 tag.
        for (const QString& part : library.name.split(QStringLiteral(", ")))
            EXPECT_TRUE(page.contains(QStringLiteral("<h2>") + part)) << part.toStdString();
    }
}

} // namespace
} // namespace quillfern
