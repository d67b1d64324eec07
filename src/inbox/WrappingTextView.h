#pragma once

#include <QTextEdit>

namespace quillfern {

// Plain text that a person can select, wrapped at word boundaries and, where one word is wider
// than the line (a web address, a path), anywhere inside it: it never reaches past its width. As
// tall as its text at the width it is given; no frame, no background, no scroll bars. Main thread.
class WrappingTextView final : public QTextEdit {
    Q_OBJECT
public:
    explicit WrappingTextView(QWidget* parent = nullptr);

    // Replaces the text (and so the selection) only when it differs.
    void setText(const QString& text);
    QString text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString text_;
};

} // namespace quillfern
