#include "inbox/CropEditorAccessibility.h"

#include "inbox/CropCanvas.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quillfern {

namespace {

QString moveUpActionName()
{
    //: VoiceOver action on the crop area in the crop editor that moves the crop selection up by 10 pixels. Title case.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Move Selection Up"));
}

QString moveDownActionName()
{
    //: VoiceOver action on the crop area in the crop editor that moves the crop selection down by 10 pixels. Title case.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Move Selection Down"));
}

class CropCanvasAccessible final : public QAccessibleWidget {
public:
    explicit CropCanvasAccessible(CropCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Slider)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            //: VoiceOver label of the crop area in the crop editor.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "Crop selection"));
        case QAccessible::Value:
            return CropGeometry::accessibilityValue(canvas()->selection());
        case QAccessible::Description:
            //: VoiceOver hint of the crop area in the crop editor.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "Use the arrow keys to move the selection. Hold Shift to move 10 pixels at a time. Hold Option to change its size."));
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // The image and the outline inside the canvas are not elements of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction(), moveUpActionName(), moveDownActionName()}
            + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        const CropGeometry::NudgeModifiers tenPixels{true, false};
        if (name == increaseAction())
            canvas()->requestNudge(CropGeometry::Arrow::right, tenPixels);
        else if (name == decreaseAction())
            canvas()->requestNudge(CropGeometry::Arrow::left, tenPixels);
        else if (name == moveUpActionName())
            canvas()->requestNudge(CropGeometry::Arrow::up, tenPixels);
        else if (name == moveDownActionName())
            canvas()->requestNudge(CropGeometry::Arrow::down, tenPixels);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    CropCanvas* canvas() const { return static_cast<CropCanvas*>(widget()); }
};

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* cropEditorInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(CropCanvas::staticMetaObject.className()))
        return new CropCanvasAccessible(static_cast<CropCanvas*>(object));
    if (className == QLatin1String(CropEditorHeading::staticMetaObject.className()))
        return new HeadingAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

} // namespace

void installCropEditorAccessibility()
{
    assertMainThread();
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(cropEditorInterface);
}

CropEditorHeading::CropEditorHeading(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    installCropEditorAccessibility();
    setTextFormat(Qt::PlainText);
}

} // namespace quillfern
