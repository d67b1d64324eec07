#pragma once

#include "platform/SavePanel.h"

#include <memory>

namespace quillfern {

class FileBrowserDialog;

// The save panel as the program's own file dialog, run modally. A name already taken is not asked
// about: the caller's own error says that nothing is replaced.
class LiveSavePanel final : public SavePanel {
public:
    std::optional<QUrl> run(const Request& request) override;

    // The dialog run shows, set up for the request and reading its folder, not yet shown. Every
    // name is listed: the caller keeps the file's extension whatever is typed.
    static std::unique_ptr<FileBrowserDialog> makeDialog(const Request& request);
};

} // namespace quillfern
