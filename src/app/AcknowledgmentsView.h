#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillfern {

// A library the program is built with, shown as it stands (names and licences are not translated).
struct AcknowledgedLibrary {
    QString name;
    // The licence, as its Debian copyright file states it (SPDX names).
    QString licence;
    // The start of the shared-object names the program links for it ("libQt6"); none for a library
    // compiled into the program.
    QStringList sharedObjectPrefixes;
};

// Every library the program is built with, apart from the C and C++ runtime. Their licences are in
// the help's licenses.html.
const std::vector<AcknowledgedLibrary>& acknowledgedLibraries();

// The About window's acknowledgments: a popup frame 260 wide under the button that opens it (above
// it where the screen ends first), with the title, a sentence on the libraries, the list, and the
// publisher and artwork credit. It closes when the person clicks elsewhere or presses Escape.
class AcknowledgmentsView final : public QFrame {
    Q_OBJECT
public:
    explicit AcknowledgmentsView(QWidget* parent = nullptr);

    // "Acknowledgments": the button's label and this view's title.
    static QString title();

    // Where a popup of `size` opened from `button` goes, all rectangles in screen coordinates:
    // centred under the button, else above it, and moved as little as it takes to lie inside
    // `available` (the screen's area without its panels); one taller than that starts at its top.
    static QPoint placement(const QRect& button, QSize size, const QRect& available);
};

} // namespace quillfern
