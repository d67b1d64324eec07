#pragma once

#include <QLabel>

namespace quillfern {

// A one-line label of plain text that, when too narrow, shows the start of its text with an
// ellipsis rather than growing or wrapping. Its size hint is the whole text's; its least width
// is none. Main thread.
class PromptElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit PromptElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    // The text as it shows at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString fullText_;
};

} // namespace quillfern
