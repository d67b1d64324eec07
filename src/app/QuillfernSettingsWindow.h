#pragma once

#include <QWidget>

namespace quillfern {

// The Settings window's frame: a titled top-level window that holds the Settings panes as its one
// content and takes their size (the panes decide it, and the window cannot be resized by hand).
// Main thread.
class QuillfernSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit QuillfernSettingsWindow(QWidget* parent = nullptr);

    // Puts `content` in the window, in place of any content before; the window takes it over.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
};

} // namespace quillfern
