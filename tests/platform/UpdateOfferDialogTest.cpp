/*
 * Tests the update offer dialog and the presenter that shows it. The offer dialog must show the
 * feed's version strings and notes as plain text, with the download-page button as the default.
 * For every way of closing the offer, the presenter must report exactly one answer and then delete
 * its window. Alerts must close through OK and run their callback once. Destroying the presenter
 * must close its window without answering, and a picture of each window is saved for review.
 */
#include "platform/LiveSoftwareUpdatePresenter.h"
#include "platform/UpdateOfferDialog.h"
#include "support/Artifacts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <optional>

using namespace quillfern;

namespace {

// Pictures of the windows for review, in build/artifacts/updates/.
void savePicture(QWidget* window, const QString& name)
{
    // A failed save is only an EXPECT, so the test goes on and its other checks still run.
    EXPECT_TRUE(quillfern::testing::saveArtifact(window->grab().toImage(), QStringLiteral("updates"), name));
}

void pressKey(QWidget* widget, Qt::Key key)
{
    // Only a key press is sent, with no release. sendEvent delivers it synchronously, so the
    // dialog has reacted before the caller's next line.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The markup in the new version and in the notes is there to prove it is shown character for
// character rather than rendered.
const UpdateOffer kOffer{QStringLiteral("1.5 <b>beta</b>"), QStringLiteral("1.4"),
                         QStringLiteral("What’s new:\n• A faster popup.\n• <i>Not</i> rich text, <a href=x>no</a> links.")};

} // namespace

TEST(UpdateOfferDialog, ShowsTheFeedsTextsAsPlainTextAndOffersTheDownloadPageFirst)
{
    UpdateOfferDialog dialog(kOffer);
    // The dialog is made with no parent, so it is a top-level window.
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("A New Version of Quillfern Is Available"));
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(message);
    // Because the label is plain text, the "<b>beta</b>" in the expected message below is literal
    // characters.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(),
              QStringLiteral("Quillfern 1.5 <b>beta</b> is available. You have 1.4. Open its download page to get it."));
    auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("notes"));
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->toPlainText(), kOffer.notes);
    EXPECT_EQ(dialog.openButton()->text(), QStringLiteral("Open Download Page"));
    EXPECT_EQ(dialog.notNowButton()->text(), QStringLiteral("Not Now"));
    // Being the default button is what makes the "Return" case below count as opening the download
    // page.
    EXPECT_TRUE(dialog.openButton()->isDefault());

    // With empty notes the dialog must build no notes box at all, rather than an empty one.
    UpdateOfferDialog bare({QStringLiteral("1.5"), QStringLiteral("1.4"), {}});
    EXPECT_FALSE(bare.findChild<QPlainTextEdit*>()) << "no empty notes box";
}

TEST(UpdateOfferDialog, PresenterAnswersOnceForEveryWayOfClosing)
{
    struct Case {
        const char* name;
        std::function<void(UpdateOfferDialog&)> close;
        bool openDownloadPage;
    };
    // Return and the open button answer true; Not Now, Escape and a plain close answer false.
    const Case cases[] = {
        {"Open Download Page", [](UpdateOfferDialog& d) { d.openButton()->click(); }, true},
        {"Return", [](UpdateOfferDialog& d) { pressKey(&d, Qt::Key_Return); }, true},
        {"Not Now", [](UpdateOfferDialog& d) { d.notNowButton()->click(); }, false},
        {"Escape", [](UpdateOfferDialog& d) { pressKey(&d, Qt::Key_Escape); }, false},
        {"closed", [](UpdateOfferDialog& d) { d.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSoftwareUpdatePresenter presenter;
        std::vector<bool> answers;
        presenter.showOffer(kOffer, [&](bool open) { answers.push_back(open); });
        auto* dialog = qobject_cast<UpdateOfferDialog*>(presenter.openWindow());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->parent(), nullptr);
        c.close(*dialog);
        // Comparing whole vectors checks the count as well as the value, so a second answer from
        // the same close fails here.
        EXPECT_EQ(answers, std::vector<bool>{c.openDownloadPage});
        // The window is deleted by a deferred delete. Flushing those events makes the deletion
        // happen before the presenter is asked again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(presenter.openWindow()) << "deleted once closed";
    }
}

TEST(UpdateOfferDialog, AlertsCloseWithOkAndTheWindowsArePictured)
{
    LiveSoftwareUpdatePresenter presenter;
    presenter.showOffer(kOffer, [](bool) {});
    ASSERT_TRUE(presenter.openWindow());
    savePicture(presenter.openWindow(), QStringLiteral("offer-with-notes"));
    // The offer window is closed before the alerts are shown; its answer callback ignores the
    // result.
    presenter.openWindow()->close();

    struct Case {
        const char* picture;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {"up-to-date", QStringLiteral("You’re Up to Date"), QStringLiteral("Quillfern 1.4 is the newest version.")},
        {"could-not-check", QStringLiteral("Couldn’t Check for Updates"),
         QStringLiteral("Quillfern couldn’t reach its update server. Check your internet connection, then try again.")},
        // Words that look like markup are shown as written, in both texts.
        {"markup-as-written", QStringLiteral("<i>Title</i>"), QStringLiteral("<b>1.4</b> &amp; more")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        int closed = 0;
        presenter.showAlert(c.title, c.message, [&] { ++closed; });
        auto* box = qobject_cast<QMessageBox*>(presenter.openWindow());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->parent(), nullptr);
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), c.message);
        // QMessageBox builds its own labels, so every child label showing the title or message is
        // checked for plain text, which keeps the markup case literal.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == c.title || label->text() == c.message) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        savePicture(box, QString::fromLatin1(c.picture));
        // Clicking OK must run the alert's callback exactly once.
        box->button(QMessageBox::Ok)->click();
        EXPECT_EQ(closed, 1);
    }
}

TEST(UpdateOfferDialog, PresenterGoneClosesItsWindowWithoutAnswering)
{
    std::optional<bool> answer;
    // A QPointer turns null when its widget is destroyed, so it can tell whether the window
    // outlived the presenter.
    QPointer<QWidget> window;
    {
        LiveSoftwareUpdatePresenter presenter;
        presenter.showOffer(kOffer, [&](bool open) { answer = open; });
        window = presenter.openWindow();
    }
    // No events are processed after the presenter's scope ends, so the window must be gone as soon
    // as the presenter is destroyed, and no answer may be given.
    EXPECT_FALSE(window);
    EXPECT_FALSE(answer);
}
