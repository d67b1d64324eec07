#pragma once

#include "app/AboutContent.h"
#include "app/AcknowledgmentsView.h"

#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

class QAction;
class QObject;

namespace quillfern {

struct ShellCommands;

// One web link of the About window: a borderless button in the link colour whose tooltip is its full
// address; a screen reader knows it as a link.
class AboutLinkButton final : public QToolButton {
    Q_OBJECT
public:
    AboutLinkButton(QUrl url, const QString& label, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }
    // Opens the address in the browser; the result is not looked at.
    void open();

private:
    QUrl url_;
};

// The row of links under the version: Website, Support, Privacy Policy and Acknowledgments, which
// shows its popup under the button while `showsAcknowledgments` is true.
class AboutLinks final : public QWidget {
    Q_OBJECT
public:
    explicit AboutLinks(QWidget* parent = nullptr);

    bool showsAcknowledgments() const { return acknowledgments_ != nullptr; }
    void showAcknowledgments();
    AcknowledgmentsView* acknowledgments() const { return acknowledgments_; }
    QToolButton* acknowledgmentsButton() const { return acknowledgmentsButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The links' text shrinks (to 0.6 of its size at most) until the row fits the width.
    void fitText();

    QList<QToolButton*> buttons_;
    QToolButton* acknowledgmentsButton_;
    QPointer<AcknowledgmentsView> acknowledgments_;
};

// The About window, 380×292: the icon (when the program has one), the name, the tagline, the version
// and copyright lines (the version selectable), and the links.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{380, 292};

    explicit AboutView(AboutContent content = AboutContent::fromMainBundle(), QWidget* parent = nullptr);

    AboutLinks* links() const { return links_; }

private:
    AboutLinks* links_;
};

// "About Quillfern": opens the About window (regular policy, open, activate).
QAction* makeAboutQuillfernButton(const ShellCommands& commands, QObject* parent);

} // namespace quillfern
