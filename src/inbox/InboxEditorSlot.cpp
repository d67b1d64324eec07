#include "inbox/ContentView.h"

#include "inbox/ImageEditorView.h"

#include <QDialog>

namespace quillfern {

QDialog* ContentView::makeEditorSheet(const InboxPresentation::EditorRequest& request)
{
    if (!model_ || !services_.pasteboard)
        return nullptr;
    auto* editor = new ImageEditorView(*model_, request.item, request.detectWindow, *services_.pasteboard, this);
    // The editor ends its record's protection once, on finishing or at the latest when destroyed;
    // either way the request it shows is over. Held through the presentation alone: this may run
    // while this window is being destroyed.
    std::weak_ptr<InboxPresentation> weak = presentation_;
    const QUuid requestID = request.id;
    connect(editor, &ImageEditorView::itemReleased, editor, [weak, requestID] {
        if (const auto presentation = weak.lock()) {
            if (presentation->editor() && presentation->editor()->id == requestID)
                presentation->setEditor(std::nullopt);
        }
    });
    connect(editor, &QDialog::finished, editor, &QObject::deleteLater);
    return editor;
}

} // namespace quillfern
