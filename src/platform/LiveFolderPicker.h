#pragma once

#include "platform/FolderPicker.h"

#include <memory>

namespace quillfern {

class FileBrowserDialog;

// The desktop-independent folder picker: the program's own file dialog, folders only, one
// selection, with the request's message above the list. It runs modally with exec(), because its
// callers rely on the answer being there when chooseFolder returns; exec() runs a nested event
// loop, so callers must expect to be entered again while it is open.
class LiveFolderPicker final : public FolderPicker {
public:
    std::optional<QUrl> chooseFolder(const Request& request) override;

    // The dialog chooseFolder runs, set up and reading its folder but not shown; the label's object
    // name is "message". Without a start folder it opens at the home folder.
    static std::unique_ptr<FileBrowserDialog> makeDialog(const Request& request);
};

} // namespace quillfern
