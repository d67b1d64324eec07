#pragma once

// An Inbox window on the harness's model: records on virtual time, the clipboard and the file
// manager recorded, English texts. The window's redraws run when the test settles the loop.

#include "inbox/ContentView.h"
#include "inbox/InboxPresentation.h"
#include "inbox/InboxServices.h"
#include "support/ModelHarness.h"
#include "support/RecordingPasteboard.h"

#include <QApplication>
#include <QList>
#include <QLocale>
#include <QUrl>

#include <memory>

namespace quillfern::testing {

class InboxWindowFixture {
public:
    InboxWindowFixture()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        harness.make();
    }
    ~InboxWindowFixture()
    {
        window.reset();
        QApplication::processEvents();
    }
    InboxWindowFixture(const InboxWindowFixture&) = delete;
    InboxWindowFixture& operator=(const InboxWindowFixture&) = delete;

    AppModel& model() { return *harness.model; }

    InboxServices services()
    {
        InboxServices result;
        result.pasteboard = clipboard;
        result.reveal = [this](const QList<QUrl>& files) { revealed.append(files); };
        result.share = [this](const QList<QUrl>& files, std::function<void()> onFailure) {
            shared.append(files);
            if (sharingFails && onFailure)
                onFailure();
        };
        return result;
    }

    // Makes, shows and activates the window at `size`.
    ContentView& open(QSize size = QSize(920, 620))
    {
        window = std::make_unique<ContentView>(model(), presentation, services());
        window->resize(size);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
        return *window;
    }

    // Runs the model's loop (the window's redraws) and Qt's pending events until both are quiet.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            QApplication::processEvents();
            harness.settle();
            QApplication::processEvents();
            if (harness.loop.pendingPostCount() == 0)
                break;
        }
    }

    ModelHarness harness;
    std::shared_ptr<RecordingPasteboard> clipboard = std::make_shared<RecordingPasteboard>();
    RecordingPasteboard& pasteboard = *clipboard;
    QList<QList<QUrl>> revealed;
    // What Share… was given, one list a call; `sharingFails` makes each call fail.
    QList<QList<QUrl>> shared;
    bool sharingFails = false;
    std::shared_ptr<InboxPresentation> presentation = std::make_shared<InboxPresentation>(harness.loop);
    std::unique_ptr<ContentView> window;
};

} // namespace quillfern::testing
