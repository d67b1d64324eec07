#include "popup/PromptAccessibility.h"

#include "platform/MainThread.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace quillfern::PromptAccessibility {

namespace {

constexpr const char* kRoleProperty = "quillfern.accessibleRole";
constexpr const char* kHiddenProperty = "quillfern.accessibilityHidden";

// A widget as its class would describe it, with the role or visibility given here.
class TaggedWidgetAccessible final : public QAccessibleWidget {
public:
    TaggedWidgetAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->property(kHiddenProperty).toBool())
            state.invisible = true;
        return state;
    }
};

QAccessibleInterface* taggedWidgets(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid())
        return new TaggedWidgetAccessible(widget, QAccessible::Role(role.toInt()));
    if (widget->property(kHiddenProperty).toBool())
        return new TaggedWidgetAccessible(widget, QAccessible::StaticText);
    return nullptr;
}

void installFactory()
{
    assertMainThread();
    static const bool installed = [] {
        QAccessible::installFactory(taggedWidgets);
        return true;
    }();
    (void)installed;
}

} // namespace

// An interface made before the widget was tagged (setting a name makes one while a screen reader
// listens) is dropped, so that the next one asked for is made with the tag.
void dropStaleInterface(QWidget* widget, QAccessible::Role role, bool hidden)
{
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
    if (cached && (cached->role() != role || bool(cached->state().invisible) != hidden))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void setRole(QWidget* widget, QAccessible::Role role)
{
    installFactory();
    widget->setProperty(kRoleProperty, int(role));
    dropStaleInterface(widget, role, isHidden(widget));
}

void hide(QWidget* widget)
{
    installFactory();
    widget->setProperty(kHiddenProperty, true);
    const QVariant role = widget->property(kRoleProperty);
    dropStaleInterface(widget, role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::StaticText, true);
}

bool isHidden(const QWidget* widget)
{
    return widget->property(kHiddenProperty).toBool();
}

} // namespace quillfern::PromptAccessibility
