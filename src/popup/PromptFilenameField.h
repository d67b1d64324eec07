#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace quillfern {

class PromptElidedLabel;

// The popup's filename field: a caption ("Filename", or why a typed name cannot be used), the
// name without its extension, and the extension after it, which is never part of the text. Return
// in the field submits it and Escape cancels; both keys belong to the field while it has focus,
// so no shortcut of the window fires as well. It keeps no state of its own: the card sets the name
// and hears every edit. Main thread.
class PromptFilenameField final : public QWidget {
    Q_OBJECT
public:
    explicit PromptFilenameField(QWidget* parent = nullptr);

    // The screenshot file's extension without its period; empty: no suffix.
    void setFileExtension(const QString& extension);
    // Sets the text as the program's, not as an edit: nameEdited is not emitted.
    void setName(const QString& name);
    QString name() const;

    // Why the name cannot be used, when it cannot: read from the text each time.
    std::optional<QString> validationNote() const;

    QLineEdit* lineEdit() const { return edit_; }
    PromptElidedLabel* caption() const { return caption_; }
    QLabel* suffix() const { return suffix_; }

signals:
    // The person changed the text.
    void nameEdited(const QString& text);
    // Return or Enter in the field.
    void submitted();
    // Escape in the field.
    void cancelled();
    // A press of the mouse into the field: it wants keyboard focus.
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshNote();
    void applyFonts();

    PromptElidedLabel* caption_;
    QLineEdit* edit_;
    QLabel* suffix_;
};

} // namespace quillfern
