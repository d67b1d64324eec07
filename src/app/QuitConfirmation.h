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

    // The count said follows the screenshots still waiting, as the countdown and other windows
    // decide them while the question is open.
    void setWaitingCount(std::int64_t waitingCount);
    // Closes the question once nothing waits any more: the quit it stood in front of goes on.
    void closeAsNothingWaits();

    QAbstractButton* quitButton() const { return quitButton_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }
    // Whether the quit goes on: the answer was "Quit Quillfern", or nothing was left waiting; false
    // before an answer and for any other way out.
    bool choseQuit() const { return nothingWaits_ || clickedButton() == quitButton_; }

private:
    QAbstractButton* quitButton_;
    QAbstractButton* cancelButton_;
    bool nothingWaits_ = false;
};

} // namespace quillfern
