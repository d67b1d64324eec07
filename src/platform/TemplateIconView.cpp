/*
 * Shows one template icon in a fixed square widget and renders it again on every paint, in its own
 * palette's colour for the given role.
 */
#include "platform/TemplateIconView.h"

#include "platform/TemplateIcon.h"

#include <QPainter>

namespace quillfern {

TemplateIconView::TemplateIconView(const QString& name, int size, QPalette::ColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_role(role)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TemplateIconView::paintEvent(QPaintEvent*)
{
    // A widget disabled through its parent also counts as disabled.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QPainter painter(this);
    painter.drawPixmap(0, 0, TemplateIcon::pixmap(m_name, size(), devicePixelRatioF(), palette().color(group, m_role)));
}

} // namespace quillfern
