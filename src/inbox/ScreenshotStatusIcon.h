#pragma once

#include "platform/SymbolIcon.h"
#include "records/ScreenshotItem.h"

#include <QString>
#include <QWidget>

namespace quillfern {

// The small status symbol of a record, in the Inbox rows, the detail pane and the selection
// summary. In a row the status is spoken as part of the row's value, so the symbol itself says
// nothing to a screen reader.
class ScreenshotStatusIcon final : public QWidget {
    Q_OBJECT
public:
    // Which symbol shows and how it is coloured.
    struct Symbol {
        QString name;
        SymbolTint tint;
    };

    // Unreachable: the multicolour warning; else by state: pending, temporary, Saved.
    static Symbol symbol(ScreenshotItem::State state, bool isUnavailable);

    ScreenshotStatusIcon(ScreenshotItem::State state, bool isUnavailable, int size = 16, QWidget* parent = nullptr);

    void setStatus(ScreenshotItem::State state, bool isUnavailable);
    const QString& symbolName() const { return symbol_.name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    int size_;
};

} // namespace quillfern
