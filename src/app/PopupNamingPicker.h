#pragma once

#include "records/FilenameRules.h"

#include <QComboBox>

#include <functional>

namespace quillfern {

// The menu of what the popup's filename field starts with: "The macOS filename" or "The suggested
// filename", in that order. A screen reader hears it as "New screenshots keep", the label a row puts
// beside or above it. Shows what it is given without reporting it back; only the person's choice
// reaches `onChoose`. Main thread.
class PopupNamingPicker final : public QComboBox {
    Q_OBJECT
public:
    PopupNamingPicker(std::function<void(ScreenshotNaming)> onChoose, QWidget* parent = nullptr);

    void setSelection(ScreenshotNaming naming);
    ScreenshotNaming selection() const;

    // "New screenshots keep".
    static QString labelText();

private:
    std::function<void(ScreenshotNaming)> onChoose_;
};

} // namespace quillfern
