#pragma once

#include <QPalette>
#include <QString>
#include <QWidget>

namespace quillfern {

// A fixed-size view of one template icon (see TemplateIcon), painted in a role of its own palette
// each time it is painted.
class TemplateIconView final : public QWidget {
    Q_OBJECT
public:
    TemplateIconView(const QString& name, int size, QPalette::ColorRole role, QWidget* parent = nullptr);

    QString iconName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QPalette::ColorRole m_role;
};

} // namespace quillfern
