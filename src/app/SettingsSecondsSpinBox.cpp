#include "app/SettingsSecondsSpinBox.h"

#include <QLineEdit>

#include <algorithm>

namespace quillfern {

namespace {

// Digits beyond these say "more than 300" just as well.
constexpr qsizetype kSignificantDigits = 9;

} // namespace

SettingsSecondsSpinBox::SettingsSecondsSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setRange(kMinimum, kMaximum);
    setSingleStep(1);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(false);
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setAccelerated(true);
}

std::optional<int> SettingsSecondsSpinBox::typedValue(const QString& text) const
{
    const QString trimmed = text.trimmed();
    const QString groupSeparator = locale().groupSeparator();
    QString digits;
    for (const QChar c : trimmed) {
        if (c.isDigit())
            digits += QString::number(c.digitValue());
        else if (!groupSeparator.contains(c))
            return std::nullopt;
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Leading zeros say nothing; a number too long to hold is over the range all the same.
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.size() > kSignificantDigits)
        return kMaximum;
    return std::clamp(digits.toInt(), kMinimum, kMaximum);
}

QValidator::State SettingsSecondsSpinBox::validate(QString& text, int&) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QValidator::Intermediate;
    const QString groupSeparator = locale().groupSeparator();
    for (const QChar c : trimmed) {
        if (!c.isDigit() && !groupSeparator.contains(c))
            return QValidator::Invalid;
    }
    const std::optional<int> value = typedValue(trimmed);
    if (!value)
        return QValidator::Intermediate;
    // A number outside the range is still on its way to a good one while it is typed.
    return textFromValue(*value) == trimmed ? QValidator::Acceptable : QValidator::Intermediate;
}

void SettingsSecondsSpinBox::fixup(QString& text) const
{
    const std::optional<int> value = typedValue(text);
    text = textFromValue(value.value_or(this->value()));
}

int SettingsSecondsSpinBox::valueFromText(const QString& text) const
{
    return typedValue(text).value_or(value());
}

} // namespace quillfern
