#pragma once

class QFileDialog;

namespace quillfern {

// The program's own file dialog lists files in columns (name, size, type, date) sized for a few
// characters each, so that "17.2 MiB" or "PNG image" came out cut in the middle. Widens the size,
// type and date columns to fit what they show, measured on sample texts in the dialog's font, not
// on the folder's rows (a large folder must not be walked to size a column). The dialog's widgets
// must exist (the program's own dialog, set up). Main thread.
void fitFileDialogColumns(QFileDialog& dialog);

} // namespace quillfern
