#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QObject;
class QWidget;

namespace quillfern {

class AppModel;
class RedrawCoalescer;
class SettingsForm;

// How the Settings panes meet the model: a pane shows the model's values and hands the person's
// changes to the model's setters, and never hears its own showing back as a change. Main thread.
namespace SettingsBinding {

// A pane's frame: a form as the pane's only content, the pane as large as the form.
SettingsForm* formIn(QWidget* pane);
// Calls `redraw` on the turn after any change of the model, for as long as `owner` lives.
RedrawCoalescer* redrawOnChange(AppModel& model, QObject* owner, std::function<void()> redraw);
// A toggle of one of the model's Boolean settings: the person's change goes to `setter`.
QCheckBox* toggle(const QString& title, AppModel& model, void (AppModel::*setter)(bool));
// Shows a value without reporting it as the person's change.
void showChecked(QCheckBox* toggle, bool checked);
// Runs `action`, when there is one, on each click.
void onClick(QAbstractButton* button, std::function<void()> action);

} // namespace SettingsBinding

} // namespace quillfern
