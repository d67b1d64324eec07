#pragma once

#include "platform/SavePanel.h"

class QFileDialog;

namespace quillfern {

// The save panel as the program's own file dialog, run modally. A name already taken is not asked
// about: the caller's own error says that nothing is replaced.
class LiveSavePanel final : public SavePanel {
public:
    std::optional<QUrl> run(const Request& request) override;

    // Sets `dialog` up for the request without showing it.
    static void configure(QFileDialog& dialog, const Request& request);
};

} // namespace quillfern
