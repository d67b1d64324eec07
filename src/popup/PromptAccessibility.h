#pragma once

#include <QAccessible>

class QWidget;

namespace quillfern {

// What a screen reader is told about the popup's widgets beyond what their classes say: a role of
// their own (the title is a heading, the panel a dialog), or that a widget is decoration and not to
// be read (a caption the field already carries, a notice the model announces itself). Main thread.
namespace PromptAccessibility {

void setRole(QWidget* widget, QAccessible::Role role);
void hide(QWidget* widget);

// Whether a screen reader is told to pass over the widget.
bool isHidden(const QWidget* widget);

} // namespace PromptAccessibility

} // namespace quillfern
