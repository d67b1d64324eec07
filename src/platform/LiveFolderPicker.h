#pragma once

#include "platform/FolderPicker.h"

#include <memory>

class QFileDialog;

namespace quillfern {

// The desktop-independent folder picker: Qt's own file dialog (not the desktop's), folders only,
// one selection, with the request's message in a label above the view. It runs modally with
// exec(), because its callers rely on the answer being there when chooseFolder returns; exec()
// runs a nested event loop, so callers must expect to be entered again while it is open.
class LiveFolderPicker final : public FolderPicker {
public:
    std::optional<QUrl> chooseFolder(const Request& request) override;

    // The dialog chooseFolder runs, set up but not shown; the label's object name is "message".
    static std::unique_ptr<QFileDialog> makeDialog(const Request& request);
};

} // namespace quillfern
