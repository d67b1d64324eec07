#pragma once

#include "platform/Appearance.h"

#include <QAbstractButton>

namespace quillfern {

class PromptPreviewSymbol;

// One round control over the popup's preview, drawn as a PromptPreviewButtonBody and showing only
// its symbol: its title is its name for a screen reader. As a toggle it shows the state it is
// given and never changes it itself: a press reports the state asked for, and the caller decides.
// Main thread.
class PromptPreviewButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { button, toggle };

    PromptPreviewButton(Kind kind, const QString& title, const QString& symbolName, QWidget* parent = nullptr);

    PromptPreviewSymbol* symbol() const { return symbol_; }
    bool isOn() const { return kind_ == Kind::toggle && isChecked(); }
    // The toggle's state as the caller knows it.
    void setOn(bool on);
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return appearance_; }

    QSize sizeHint() const override;

signals:
    // A press on a toggle: the state the person asked for.
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void nextCheckState() override;

private:
    Kind kind_;
    Appearance appearance_;
    PromptPreviewSymbol* symbol_;
};

} // namespace quillfern
