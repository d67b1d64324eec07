#include "records/CaptureKind.h"

#include "platform/Localization.h"

namespace quillfern {

QString rawValue(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::display:
        return QStringLiteral("display");
    case CaptureKind::window:
        return QStringLiteral("window");
    case CaptureKind::selection:
        return QStringLiteral("selection");
    }
    return {};
}

std::optional<CaptureKind> captureKindFromRawValue(const QString& raw)
{
    for (const CaptureKind kind : kAllCaptureKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString label(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::display:
        //: How a screenshot was taken, shown in the Inbox detail: the whole display was captured.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Entire screen"));
    case CaptureKind::window:
        //: How a screenshot was taken, shown in the Inbox detail: one window was captured.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Window"));
    case CaptureKind::selection:
        //: How a screenshot was taken, shown in the Inbox detail: a selected area was captured.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Selected portion"));
    }
    return {};
}

} // namespace quillfern
