/*
 * Gives settings widgets a custom accessibility interface chosen by two dynamic properties.
 * makeCombinedElement, hide and setValue install the factory once, set the property and drop any
 * cached standard interface so the next query reaches factory. factory answers only for widgets
 * with a presentation or a value and wraps them in Interface. Interface reads name, description
 * and value from the widget, drops the children of combined and hidden widgets, marks hidden ones
 * invisible and gives buttons a press action. Those three calls assert the main thread; value only
 * reads the property.
 */
#include "app/SettingsAccessibility.h"

#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace quillfern::SettingsAccessibility {

namespace {

constexpr const char* kPresentation = "quillfern.accessibility";
constexpr const char* kValue = "quillfern.accessibleValue";
constexpr const char* kCombined = "combined";
constexpr const char* kHidden = "hidden";

QString presentationOf(const QObject* object)
{
    return object->property(kPresentation).toString();
}

class Interface final : public QAccessibleWidget {
public:
    Interface(QWidget* widget, QAccessible::Role role, QString presentation)
        : QAccessibleWidget(widget, role)
        , presentation_(std::move(presentation))
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Description:
            return widget()->accessibleDescription();
        case QAccessible::Value:
            return widget()->property(kValue).toString();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (presentation_ == QLatin1String(kHidden))
            state.invisible = true;
        return state;
    }

    // Combined and hidden widgets report no children, so assistive tools get the widget as one
    // element.
    int childCount() const override { return isLeaf() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return isLeaf() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return isLeaf() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton*>(widget()))
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            // A disabled button ignores the press action, and the name is consumed either way
            // rather than passed to the base class.
            if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    bool isLeaf() const { return presentation_ == QLatin1String(kCombined) || presentation_ == QLatin1String(kHidden); }

    QString presentation_;
};

// Asked for each class of an object, the most derived first; answers only for marked widgets.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QString presentation = presentationOf(object);
    const bool hasValue = object->property(kValue).isValid();
    // Unmarked widgets get null, leaving them to the standard interfaces.
    if (presentation.isEmpty() && !hasValue)
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    QAccessible::Role role = QAccessible::StaticText;
    // For example, a hidden button gets NoRole, a combined button gets Button, and a combined
    // label or a widget with only a value gets StaticText.
    if (presentation == QLatin1String(kHidden))
        role = QAccessible::NoRole;
    else if (qobject_cast<QAbstractButton*>(widget))
        role = QAccessible::Button;
    return new Interface(widget, role, presentation);
}

// Setting a widget's name or text creates and keeps its standard interface; a widget marked after
// that gets ours from then on.
void dropStandardInterface(QWidget* widget)
{
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
    if (cached && !dynamic_cast<Interface*>(cached))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void installOnce()
{
    assertMainThread();
    // The static initializer installs the factory on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace

void makeCombinedElement(QWidget* widget)
{
    installOnce();
    // The property is set before the drop so that the interface created on the next query comes
    // from factory.
    widget->setProperty(kPresentation, QString::fromLatin1(kCombined));
    dropStandardInterface(widget);
}

void hide(QWidget* widget)
{
    installOnce();
    widget->setProperty(kPresentation, QString::fromLatin1(kHidden));
    dropStandardInterface(widget);
}

void setValue(QWidget* widget, const QString& value)
{
    installOnce();
    const QVariant previous = widget->property(kValue);
    if (previous.isValid() && previous.toString() == value)
        return;
    widget->setProperty(kValue, value);
    // Only the first value needs the drop, because once the property exists the next query already
    // yields our interface. An equal value returned above with no event.
    if (!previous.isValid())
        dropStandardInterface(widget);
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

QString value(const QWidget* widget)
{
    return widget->property(kValue).toString();
}

} // namespace quillfern::SettingsAccessibility
