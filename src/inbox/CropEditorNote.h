#pragma once

#include "platform/SymbolIcon.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quillfern {

// One line of the crop editor's notes: a symbol and a wrapping plain-text label beside it (the
// detection note, the shadow note, the Replace Original note and the error line). Its text comes
// from the editor or from the system, so it is never read as markup.
class CropEditorNote final : public QWidget {
    Q_OBJECT

public:
    explicit CropEditorNote(QWidget* parent = nullptr);

    // The symbol by name, tinted unless it is multicolour; a new name replaces the old symbol.
    void setSymbol(const QString& name, SymbolTint tint = QPalette::WindowText);
    const QString& symbolName() const { return symbolName_; }
    void setText(const QString& text);
    QString text() const;
    // Secondary notes are dimmed; primary ones read like body text.
    void setSecondary(bool secondary);
    bool isSecondary() const { return secondary_; }
    // The person can select the text with the mouse and copy it (the error line); it takes no
    // keyboard focus, so Tab passes it by.
    void setSelectable(bool selectable);
    QLabel* label() const { return label_; }

private:
    QHBoxLayout* layout_;
    SymbolIconView* icon_ = nullptr;
    QLabel* label_;
    QString symbolName_;
    bool secondary_ = false;
};

} // namespace quillfern
