#pragma once

#include <QPushButton>

#include <functional>

namespace quillfern {

// "Clear Inbox Records…": asks before the Inbox forgets every screenshot. Main thread.
class ClearInboxRecordsButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ClearInboxRecordsButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace quillfern
