#pragma once

#include "platform/Date.h"
#include "records/ScreenshotItem.h"

#include <QColor>
#include <QHash>
#include <QLocale>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>
#include <QTimeZone>

namespace quillfern {

// What one Inbox row says, on screen and to a screen reader.
struct ScreenshotRowTexts {
    QString name;       // the file's base name, verbatim
    QString status;     // "Unavailable", "Moving to Trash…" or "Deleting…", or the state's label
    QString time;       // the capture time, compact
    QString secondLine; // status · time
    QString accessibilityValue;
    QString accessibilityHint; // empty when the row can't be dragged

    static ScreenshotRowTexts of(const ScreenshotItem& item, bool isUnavailable, bool hasFile, Date now,
                                 const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());

    friend bool operator==(const ScreenshotRowTexts&, const ScreenshotRowTexts&) = default;
};

// Draws one row of the Inbox list from the list model's roles: the status symbol, the name on one
// line shortened in the middle, and a caption line with the status and the time. Every row has
// the same height, so the list lays out thousands of rows without measuring them. Rows carry no
// thumbnail. Main thread.
class ScreenshotRow final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ScreenshotRow(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The status symbol as drawn for a row; each symbol is drawn once per size and colour, so a row
    // scrolled into sight costs no reading and drawing of a symbol file.
    QPixmap symbolPixmap(const QString& name, QSize size, qreal devicePixelRatio, const QColor& tint) const;

    mutable QHash<QString, QPixmap> symbols_;
};

} // namespace quillfern
