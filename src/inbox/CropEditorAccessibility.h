#pragma once

#include <QLabel>

namespace quillfern {

// What a screen reader finds in the crop editor beyond Qt's own widgets:
// - the canvas as one slider named "Crop selection", its value the selection's bounds in pixels,
//   its description the keyboard hint; increase and decrease move the selection 10 pixels right
//   and left, and two named actions move it 10 pixels up and down (resizing is the side panel's);
// - the editor's headings (its title and the side panel's section titles) as headings.
// Installs the interfaces' factory once; any later call does nothing. Main thread.
void installCropEditorAccessibility();

// A plain-text label that a screen reader reads as a heading.
class CropEditorHeading final : public QLabel {
    Q_OBJECT
public:
    explicit CropEditorHeading(const QString& text, QWidget* parent = nullptr);
};

} // namespace quillfern
