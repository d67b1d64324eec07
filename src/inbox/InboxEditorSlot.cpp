#include "inbox/ContentView.h"

#include <QDialog>

namespace quillfern {

QDialog* ContentView::makeEditorSheet(const InboxPresentation::EditorRequest& request)
{
    // The crop editor's view is not part of this window yet: there is no sheet to show, and the
    // window ends the request.
    (void)request;
    return nullptr;
}

} // namespace quillfern
