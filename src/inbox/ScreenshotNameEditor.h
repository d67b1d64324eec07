#pragma once

#include "inbox/InboxPresentation.h"
#include "records/ScreenshotItem.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace quillfern {

class AppModel;
class MainLoop;

// A screenshot's name where it is shown, renamable in place: the name as a resting label, or a
// one-line field while the window's rename session is for this record. A click on the label (while
// enabled) begins a session; Return renames the file, Escape and leaving the field keep the name.
// The field keeps no text of its own: it reads and writes the session's, and every action it takes
// carries the session it was built with, so a late action of an older field never ends a newer
// rename. Main thread.
class ScreenshotNameEditor final : public QWidget {
    Q_OBJECT
public:
    ScreenshotNameEditor(AppModel& model, std::shared_ptr<InboxPresentation> presentation, MainLoop& loop,
                         QWidget* parent = nullptr);

    void setInputs(const ScreenshotItem& item, bool isEnabled);

    bool isEditing() const;
    QLabel* restingLabel() const { return label_; }
    QLineEdit* field() const { return field_; }

    // `text` on at most `lines` lines of `width` pixels in `font`, breaking anywhere, with its middle
    // left out ("…") when it doesn't fit; lines are joined by line breaks.
    static QString middleElided(const QString& text, const QFont& font, int width, int lines);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sessionChanged();
    void updateLabel();

    QPointer<AppModel> model_;
    std::shared_ptr<InboxPresentation> presentation_;
    MainLoop& loop_;
    ScreenshotItem item_;
    bool isEnabled_ = true;
    // The session the field was built for.
    std::optional<InboxPresentation::RenameSession> fieldSession_;
    QStackedLayout* stack_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* field_ = nullptr;
};

} // namespace quillfern
