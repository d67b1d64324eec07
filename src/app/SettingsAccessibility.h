#pragma once

#include <QString>

class QWidget;

namespace quillfern {

// How the Settings window's own widgets present themselves to a screen reader where Qt's standard
// interfaces have no setting for it: a label made of a symbol and a text is one element, a label
// that another element already names is left out, and a button can carry a value. The widget is
// marked as it is made, before a screen reader first asks for it. Main thread.
namespace SettingsAccessibility {

// The widget and everything in it are one element, named by the widget's accessible name and
// described by its accessible description; its children are not offered on their own.
void makeCombinedElement(QWidget* widget);
// Left out for a screen reader.
void hide(QWidget* widget);
// The widget's accessible value, such as the shortcut a recorder's button holds; a screen reader
// hears of each change.
void setValue(QWidget* widget, const QString& value);
QString value(const QWidget* widget);

} // namespace SettingsAccessibility

} // namespace quillfern
