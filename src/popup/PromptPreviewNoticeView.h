#pragma once

#include "platform/Appearance.h"

#include <QWidget>

namespace quillfern {

// A brief notice ("Text copied") in a small capsule: one line, cut at the end when too long, on
// a glass-like translucent fill or, when the display settings ask for it, a solid one; with more
// contrast, a 1-pixel border. Decoration for a screen reader: the model announces the notice
// itself. Main thread.
class PromptPreviewNoticeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 12;
    static constexpr int kVerticalPadding = 5;

    explicit PromptPreviewNoticeView(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setAppearance(Appearance appearance);
    // The text as it shows at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    Appearance appearance_;
};

} // namespace quillfern
