#pragma once

class QWidget;

namespace quillfern {

// The text styles of the crop editor, relative to the widget's own font so that they follow the
// desktop's font size: the header's title, headings, the notes' smaller callout text and the
// preview's caption.
enum class CropEditorTextStyle { title, headline, callout, caption };

void applyTextStyle(QWidget* widget, CropEditorTextStyle style);

// Dimmed text for secondary notes: the palette's placeholder colour, which themes keep readable.
void applySecondaryStyle(QWidget* widget);

} // namespace quillfern
