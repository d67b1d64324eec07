#include "app/ShortcutRecorderButtons.h"

#include "app/SettingsAccessibility.h"
#include "app/SettingsForm.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace quillfern {

namespace {

constexpr int kButtonSpacing = 8;
constexpr int kClearSide = 28;

class ClearButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return QToolButton::sizeHint().expandedTo({kClearSide, kClearSide}); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

ShortcutRecorderButtons::ShortcutRecorderButtons(const QString& label, Actions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , toggle_(new QPushButton(this))
    , clear_(new ClearButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kButtonSpacing);

    toggle_->setObjectName(QStringLiteral("shortcutToggle"));
    toggle_->setMinimumWidth(kMinimumToggleWidth);
    // Held down while recording, so that the state shows in more than the title.
    toggle_->setCheckable(true);
    toggle_->setAccessibleName(label);
    toggle_->setAccessibleDescription(
        localized(QT_TRANSLATE_NOOP("Quillfern", "Records a new shortcut. Press Escape to cancel or Delete to clear it.")));
    SettingsAccessibility::setValue(toggle_, QString());
    toggle_->installEventFilter(this);
    connect(toggle_, &QPushButton::clicked, this, [this] {
        if (actions_.onToggle)
            actions_.onToggle();
    });
    layout->addWidget(toggle_, 0, Qt::AlignVCenter);

    clear_->setObjectName(QStringLiteral("shortcutClear"));
    const QString clearTitle = localized(QT_TRANSLATE_NOOP("Quillfern", "Clear Shortcut"));
    clear_->setText(clearTitle);
    clear_->setAccessibleName(clearTitle);
    clear_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    clear_->setAutoRaise(true);
    clear_->setIcon(SymbolIcon(QStringLiteral("xmark.circle.fill")).icon(clear_, QPalette::PlaceholderText));
    clear_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Clear shortcut")));
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (actions_.onClear)
            actions_.onClear();
    });
    layout->addWidget(clear_, 0, Qt::AlignVCenter);
}

void ShortcutRecorderButtons::setState(const QString& title, bool isRecording, const QString& accessibilityValue,
                                       bool showsClear)
{
    // The title is the shortcut's own name or a text already looked up: shown as it is.
    toggle_->setText(title);
    toggle_->setChecked(isRecording);
    // Recording also takes the selection colours, the way a field being edited stands out.
    QPalette palette = toggle_->parentWidget() ? toggle_->parentWidget()->palette() : toggle_->palette();
    if (isRecording) {
        palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    }
    toggle_->setPalette(palette);
    SettingsAccessibility::setValue(toggle_, accessibilityValue);
    toggle_->setToolTip(isRecording
                            ? localized(QT_TRANSLATE_NOOP("Quillfern", "Type a key combination. Press Escape to cancel or Delete to clear the shortcut."))
                            : localized(QT_TRANSLATE_NOOP("Quillfern", "Click to record a new shortcut")));
    SettingsForm::setRowShown(clear_, showsClear);
    // Asked again also while hidden: a hidden widget's layout does not tell its parent that its
    // size changed, and a row that chooses between forms measures the hidden ones too.
    updateGeometry();
}

bool ShortcutRecorderButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != toggle_ || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool activates = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!activates || !actions_.onActivateKey)
        return false;
    return actions_.onActivateKey();
}

} // namespace quillfern
