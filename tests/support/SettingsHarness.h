#pragma once

// The Settings window over a model made of the fakes (ModelHarness), hosted in a frame of the
// test's own, drawn with a fixed font so that its measurements and pictures do not depend on the
// machine's fonts. For the tests of src/app only.

#include "app/SettingsView.h"
#include "services/HotKeyShortcut.h"
#include "support/Artifacts.h"
#include "support/ModelHarness.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace quillfern::testing {

// The modifier bits of a stored shortcut, by the keys a person presses on Linux.
inline constexpr std::uint64_t kShift = HotKeyShortcut::shiftKey;
inline constexpr std::uint64_t kSuper = HotKeyShortcut::superKey; // the stored Control bit
inline constexpr std::uint64_t kAlt = HotKeyShortcut::altKey;     // the stored Option bit
inline constexpr std::uint64_t kCtrl = HotKeyShortcut::ctrlKey;   // the stored Command bit

class SettingsHarness {
public:
    SettingsHarness()
        : savedFont_(QApplication::font())
    {
        QApplication::setFont(fixedFont());
    }
    ~SettingsHarness()
    {
        frame.reset();
        QApplication::setFont(savedFont_);
    }
    SettingsHarness(const SettingsHarness&) = delete;
    SettingsHarness& operator=(const SettingsHarness&) = delete;

    static QFont fixedFont()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        return font;
    }

    AppModel& model()
    {
        if (!harness.model)
            harness.make();
        return *harness.model;
    }

    // The frame with its view, made on first use; not shown.
    SettingsView& view()
    {
        if (!frame) {
            frame = std::make_unique<QWidget>();
            settingsView = SettingsView::host(frame.get(), model());
        }
        return *settingsView;
    }

    // Shows the window and makes it the active one.
    SettingsView& open()
    {
        SettingsView& shown = view();
        frame->show();
        QApplication::setActiveWindow(frame.get());
        frame->activateWindow();
        settle();
        return shown;
    }

    void close()
    {
        if (frame)
            frame->close();
        settle();
    }

    // Runs the model's loop and Qt's posted events until neither has anything left.
    void settle()
    {
        for (int round = 0; round < 8; ++round) {
            harness.settle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Saves the window as build/artifacts/settings/<name>.png.
    void saveWindow(const QString& name)
    {
        settle();
        saveArtifact(frame->grab().toImage(), QStringLiteral("settings"), name);
    }

    ModelHarness harness;
    std::unique_ptr<QWidget> frame;
    SettingsView* settingsView = nullptr;

private:
    QFont savedFont_;
};

} // namespace quillfern::testing
