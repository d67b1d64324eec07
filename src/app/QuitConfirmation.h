#pragma once

#include <QMessageBox>

#include <cstdint>

namespace quillfern {

// The question asked before quitting while screenshots wait for a decision: "Quit Quillfern?" with
// the count, "Quit Quillfern" and "Cancel". Cancel is the default and the escape button, so Return
// and Escape both cancel, except that Return on a button the person moved the focus to presses it. Made hidden and deleted when it closes; the caller opens it with open()
// and goes on from `finished`, so no event loop runs inside the question.
class QuitConfirmation final : public QMessageBox {
    Q_OBJECT
public:
    explicit QuitConfirmation(std::int64_t waitingCount, QWidget* parent = nullptr);

    QAbstractButton* quitButton() const { return quitButton_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }
    // Whether the answer was "Quit Quillfern"; false before an answer and for any other way out.
    bool choseQuit() const { return clickedButton() == quitButton_; }

private:
    QAbstractButton* quitButton_;
    QAbstractButton* cancelButton_;
};

} // namespace quillfern
