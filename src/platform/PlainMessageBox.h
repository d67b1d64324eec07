#pragma once

#include <QString>

class QMessageBox;

namespace quillfern {

// Sets a message box's text and informative text shown exactly as written: names of files, the
// model's words and error texts may hold markup or entities that must not be read as such. The
// box's own text format reaches only its main text, so the informative label is set as well.
void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText);

// How wide a window must be for the window manager to show `box`'s whole title in its title bar.
int wholeTitleWidth(const QMessageBox& box);
// Makes `box` at least wholeTitleWidth() wide, so that a long title is not cut in the middle. Call it
// after the texts are set: setting an informative text lays the box out anew.
void keepWholeTitle(QMessageBox& box);

} // namespace quillfern
