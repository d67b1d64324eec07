#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace quillfern {

class ContentUnavailableView;
class Pasteboard;

// The sheet that shows a screenshot's recognized text: the text with Copy Text and Done, "Reading
// text…" while it is read, or a placeholder when none was found. The window gives it the
// record's text again whenever the model or the presentation changes, so it moves on by itself
// when reading ends. Done, Escape and closing all run `onDone`. Return takes Done, the default,
// unless the person has moved the focus to Copy Text, which it then presses. Main thread.
class RecognizedTextSheet final : public QDialog {
    Q_OBJECT
public:
    enum class Body { reading, text, noText };

    RecognizedTextSheet(Pasteboard& pasteboard, std::function<void()> onDone, QWidget* parent = nullptr);

    void setInputs(const std::optional<QString>& text, bool isExtracting);
    Body body() const { return body_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* doneButton() const { return done_; }

    // Puts `text` (an empty text for none) on the clipboard as plain text and says so; false, with
    // nothing said, when the clipboard did not take it. Nothing is cleared first: a refused write
    // leaves the clipboard as it was.
    static bool copyToPasteboard(const std::optional<QString>& text, Pasteboard& pasteboard);
    // Why the last Copy Text failed, shown under the text; hidden while there is nothing to say.
    QLabel* copyErrorLabel() const { return copyError_; }

    static Body bodyFor(const std::optional<QString>& text, bool isExtracting);

private:
    Pasteboard& pasteboard_;
    std::optional<QString> text_;
    bool isExtracting_ = false;
    Body body_ = Body::noText;
    QStackedWidget* stack_ = nullptr;
    QWidget* reading_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    ContentUnavailableView* noText_ = nullptr;
    QLabel* copyError_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace quillfern
