/*
 * Wires a Settings pane to the model. formIn gives the pane a form and fixes the pane's size to
 * it. redrawOnChange ties a coalescer owned by `owner` to the model's changes. toggle and onClick
 * send clicks on to a setter or an action. showChecked writes a model value into a checkbox while
 * its signals are blocked.
 */
#include "app/SettingsBinding.h"

#include "app/SettingsForm.h"
#include "model/AppModel.h"
#include "platform/Observable.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillfern::SettingsBinding {

SettingsForm* formIn(QWidget* pane)
{
    auto* form = new SettingsForm(pane);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    pane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return form;
}

RedrawCoalescer* redrawOnChange(AppModel& model, QObject* owner, std::function<void()> redraw)
{
    auto* coalescer = new RedrawCoalescer(*model.runtime().loop, std::move(redraw), owner);
    coalescer->observe(&model);
    return coalescer;
}

QCheckBox* toggle(const QString& title, AppModel& model, void (AppModel::*setter)(bool))
{
    auto* toggle = new QCheckBox(title);
    // The QPointer turns null if the model is destroyed before the checkbox, so a late click does
    // nothing instead of calling into a deleted object.
    QPointer<AppModel> weakModel(&model);
    // Clicks alone: the model's own values are shown without a signal.
    QObject::connect(toggle, &QCheckBox::clicked, toggle, [weakModel, setter](bool checked) {
        if (weakModel)
            (weakModel.data()->*setter)(checked);
    });
    return toggle;
}

void showChecked(QCheckBox* toggle, bool checked)
{
    // Blocking signals keeps any connection to the checkbox's own signals from hearing the model's
    // value as a change; `clicked` fires only on user action.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(checked);
}

void onClick(QAbstractButton* button, std::function<void()> action)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace quillfern::SettingsBinding
