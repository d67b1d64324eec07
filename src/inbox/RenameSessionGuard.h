#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillfern {

class AppModel;
class InboxPresentation;

// Keeps the window's in-place rename in step with what it renames: the rename ends when the
// selection stops being exactly its record, when its record goes, becomes unreachable or is renamed
// or moved by another path, and when the window stops being the active window. Each reaction runs
// on a change only. Main thread.
class RenameSessionGuard final : public QObject {
    Q_OBJECT
public:
    // What the guard watches of the record under rename.
    struct RenameSubject {
        std::optional<QString> name;
        std::optional<QUrl> url;
        bool isAvailable = false;

        static RenameSubject of(const AppModel& model, const InboxPresentation& presentation);

        friend bool operator==(const RenameSubject&, const RenameSubject&) = default;
    };

    // Applied once to the window.
    RenameSessionGuard(AppModel& model, std::shared_ptr<InboxPresentation> presentation, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void subjectMayHaveChanged();

    QPointer<AppModel> model_;
    std::shared_ptr<InboxPresentation> presentation_;
    std::optional<QUuid> lastSelectedID_;
    RenameSubject lastSubject_;
};

} // namespace quillfern
