#pragma once

#include <QSpinBox>

#include <optional>

namespace quillfern {

// The popup timeout's field and stepper: whole seconds from 3 to 300, one a step, in the person's
// locale. Any whole number can be typed (a plain spin box refuses "1000" as it is typed and puts
// back a typed 1); it is brought into the range when it is committed, with Return or by leaving the
// field, so 0 and 2 become 3 and 301 and 99999 become 300. An emptied field keeps the last value;
// letters and signs cannot be typed. The value changes only when it is committed or stepped.
// Main thread.
class SettingsSecondsSpinBox final : public QSpinBox {
    Q_OBJECT
public:
    static constexpr int kMinimum = 3;
    static constexpr int kMaximum = 300;

    explicit SettingsSecondsSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;

protected:
    int valueFromText(const QString& text) const override;

private:
    // The number typed, clamped to the range; none for an empty field or anything but digits (and
    // the locale's group separators).
    std::optional<int> typedValue(const QString& text) const;
};

} // namespace quillfern
