#pragma once

class QPushButton;

namespace quillfern {

// The looks of a dialog's leading and destructive buttons, in the colours of the desktop's theme:
// the prominent one filled with the accent colour itself and labelled in the accent's text colour,
// the destructive one drawn by the desktop's own style and labelled in destructiveRed. Both follow
// a later change of the desktop's theme. Disabled, either takes the theme's disabled colours.
// Main thread.
enum class ActionButtonStyle { prominent, destructive };

void applyActionButtonStyle(QPushButton* button, ActionButtonStyle style);

} // namespace quillfern
