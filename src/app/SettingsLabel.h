#pragma once

#include "platform/SymbolIcon.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quillfern {

// A label of the Settings window: a 16-point icon beside a text, the icon level with the text's
// first line. The text is plain, never read as markup, and wraps onto as many lines as it needs
// unless the label is made single-line. The icon is a symbol in a colour resolved against the
// label's palette whenever it is painted (so it follows a theme change), or an image such as a
// folder's own icon; a label may also have no icon. Main thread.
class SettingsLabel final : public QWidget {
    Q_OBJECT
public:
    // A symbol's colour under a palette.
    using Tint = std::function<QColor(const QPalette&)>;
    static Tint tint(SymbolTint tint);

    static constexpr int kIconSize = 16;
    static constexpr int kIconSpacing = 6;

    explicit SettingsLabel(QWidget* parent = nullptr);
    SettingsLabel(const QString& text, const QString& symbol, Tint tint, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The symbol shown while no image is set; empty: no icon.
    void setSymbol(const QString& symbol, Tint tint);
    const QString& symbol() const { return symbol_; }
    // An image in place of the symbol; a null icon brings the symbol back.
    void setImage(const QIcon& image);
    const QIcon& image() const { return image_; }
    // Whether the icon shows the image rather than the symbol.
    bool showsImage() const { return !image_.isNull(); }

    // The secondary style: the text in the palette's placeholder colour.
    void setSecondary(bool secondary);
    // One line, cut in the middle with an ellipsis when the width runs short.
    void setSingleLine(bool singleLine);
    void setTextAlignment(Qt::Alignment alignment);
    QLabel* textLabel() const { return text_; }
    QWidget* iconView() const { return icon_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showText();

    QVBoxLayout* iconColumn_;
    QWidget* icon_;
    QLabel* text_;
    QString fullText_;
    QString symbol_;
    Tint tint_;
    QIcon image_;
    bool singleLine_ = false;
};

} // namespace quillfern
