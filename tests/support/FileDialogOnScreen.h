#pragma once

// The program's own file dialog on a test's X server (see XvfbServer), and the person in front of
// it: a client of its own that clicks and types through XTest as a mouse and a keyboard would.
// For tests that run under Qt's xcb platform.

#include "platform/FileBrowserDialog.h"
#include "support/Artifacts.h"
#include "support/LastGuard.h"
#include "support/X11TestClient.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <vector>

namespace quillfern::testing {

// No session bus: the probe finds no portal, and our own dialog opens.
inline QDBusConnection noPortalBus()
{
    return QDBusConnection(QStringLiteral("quillfern-no-portal-bus"));
}

// Runs the event loop until `condition` holds, looking again each time the loop has handled what
// came in and is about to wait.
inline bool waitOnScreen(const std::function<bool()>& condition, int timeoutMs = kLastGuardMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (condition())
            loop.quit();
    });
    guard.start(timeoutMs);
    loop.exec();
    return condition();
}

// One dialog on the screen and the person in front of it.
class FileDialogOnScreen {
public:
    FileDialogOnScreen()
        : person(qgetenv("DISPLAY"))
    {
    }

    // Takes the dialog once it is shown, its folder read and the window manager gave it the keyboard.
    ::testing::AssertionResult take(FileBrowserDialog* shown)
    {
        dialog = shown;
        if (!dialog)
            return ::testing::AssertionFailure() << "our own dialog did not open";
        if (!waitOnScreen([&] {
                // Keys go where the X server's focus is, which the window manager moves there
                // after Qt has taken the window as its active one.
                return !dialog->isListing() && dialog->isActiveWindow()
                    && QGuiApplication::focusWindow() == dialog->windowHandle()
                    && person.inputFocus() == xcb_window_t(dialog->winId());
            }))
            return ::testing::AssertionFailure() << "the dialog did not come up with the keyboard";
        return ::testing::AssertionSuccess();
    }

    QListView* list() const { return dialog->findChild<QListView*>(QStringLiteral("listView")); }
    QLineEdit* field(const char* name) const { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton* acceptButton() const { return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok); }
    QLabel* label(const char* name) const { return dialog->findChild<QLabel*>(QString::fromLatin1(name)); }
    QToolButton* toolButton(const char* name) const { return dialog->findChild<QToolButton*>(QString::fromLatin1(name)); }

    int row(const QString& name) const
    {
        const std::vector<FolderEntries::Entry>& entries = dialog->entries().entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name)
                return int(i);
        }
        return -1;
    }
    QPoint rowPoint(int at) const
    {
        return list()->viewport()->mapToGlobal(list()->visualRect(dialog->entries().index(at)).center());
    }

    // Clicks the middle of `widget` where it is once the layouts asked for so far are done (a line
    // shown or hidden moves what lies below it).
    void click(QWidget* widget)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        person.click(widget->mapToGlobal(widget->rect().center()));
    }
    // One click on a row of the list, and waits until it is the current one.
    bool clickRow(const QString& name)
    {
        const int at = row(name);
        if (at < 0)
            return false;
        person.click(rowPoint(at));
        return waitOnScreen([&] { return list()->currentIndex().row() == at; });
    }
    bool clickPlace(const QString& label)
    {
        auto* places = dialog->findChild<QListWidget*>(QStringLiteral("placesList"));
        if (!places || !waitOnScreen([&] { return !places->findItems(label, Qt::MatchExactly).isEmpty(); }, 10000))
            return false;
        QListWidgetItem* item = places->findItems(label, Qt::MatchExactly).first();
        person.click(places->viewport()->mapToGlobal(places->visualItemRect(item).center()));
        return true;
    }

    void key(xcb_keysym_t keysym, std::vector<xcb_keysym_t> modifiers = {}) { person.typeChord(modifiers, keysym); }
    // Types ASCII text into a field key by key, with Shift where the US layout needs it; each key
    // once the field shows the one before.
    bool type(QLineEdit* lineEdit, const QString& text)
    {
        const QString before = lineEdit->text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const char ascii = c.toLatin1();
            const bool shifted = c.isUpper() || QByteArray("~_:?>").contains(ascii);
            const xcb_keysym_t keysym = ascii == '~' ? XKB_KEY_asciitilde : xcb_keysym_t(c.toLower().unicode());
            key(keysym, shifted ? std::vector<xcb_keysym_t>{XKB_KEY_Shift_L} : std::vector<xcb_keysym_t>{});
            const QString typed = before + text.left(i + 1);
            if (!waitOnScreen([&] { return lineEdit->text() == typed; }, 20000)) {
                std::cerr << "typed \"" << typed.toStdString() << "\", the field holds \"" << lineEdit->text().toStdString()
                          << "\"; focus: "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                          << ", modifiers: " << QGuiApplication::keyboardModifiers().toInt() << "\n";
                return false;
            }
        }
        return true;
    }
    // Focuses a field by a click, takes out what it holds key by key and types `text` in it.
    bool retype(QLineEdit* lineEdit, const QString& text)
    {
        // A click on a field that has the keyboard already would be waited for by nothing.
        if (!lineEdit->hasFocus()) {
            click(lineEdit);
            if (!waitOnScreen([&] { return lineEdit->hasFocus(); }))
                return false;
        }
        key(XKB_KEY_End);
        while (!lineEdit->text().isEmpty()) {
            const qsizetype length = lineEdit->text().size();
            key(XKB_KEY_BackSpace);
            if (!waitOnScreen([&] { return lineEdit->text().size() < length; }, 20000)) {
                std::cerr << "the field still holds \"" << lineEdit->text().toStdString() << "\"; focus: "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                          << ", active " << dialog->isActiveWindow() << ", X focus " << person.inputFocus().value_or(0)
                          << " dialog " << dialog->winId() << "\n";
                return false;
            }
        }
        return type(lineEdit, text);
    }
    // Waits until the dialog has nothing on its way: its folder read, no press of its button
    // being looked at.
    bool settled()
    {
        return waitOnScreen([&] { return !dialog || (!dialog->isListing() && !dialog->isChecking()); });
    }
    void save(const QString& name)
    {
        QApplication::processEvents();
        EXPECT_TRUE(saveArtifact(dialog->grab().toImage(), QStringLiteral("file-dialog"), name)) << name.toStdString();
    }

    X11TestClient person;
    QPointer<FileBrowserDialog> dialog;
};

} // namespace quillfern::testing
