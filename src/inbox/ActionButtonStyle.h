#pragma once

class QPushButton;

namespace quillfern {

// The looks of a dialog's leading and destructive buttons, drawn by the desktop's own style in the
// colours of its theme: the prominent one filled with the accent colour and labelled in the
// accent's text colour, the destructive one labelled in destructiveRed. Both follow a later change
// of the desktop's theme. Disabled, either looks as the theme draws any disabled button. Main
// thread.
enum class ActionButtonStyle { prominent, destructive };

void applyActionButtonStyle(QPushButton* button, ActionButtonStyle style);

} // namespace quillfern
