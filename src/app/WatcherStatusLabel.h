#pragma once

#include "watcher/WatcherStatus.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace quillfern {

class SettingsLabel;

// The watched folder's status line: the status's own text, wrapping, with a symbol for its kind;
// one element for a screen reader. The text always comes from the status, whatever the kind says.
// Main thread.
class WatcherStatusLabel final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { watching, notChosen, problem, disconnected };

    struct Symbol {
        QString name;
        enum class Style { green, secondary, multicolour } style;
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };

    // The kind the Screenshots pane gives the label, first rule that holds: no folder, or status
    // notChosen, gives notChosen; volumeNotConnected gives disconnected; otherwise watching while
    // the model watches, else problem.
    static Kind kindFor(bool hasWatchFolder, WatcherStatus status, bool isWatching);
    static Symbol symbolFor(Kind kind);
    // The green of a working watcher, lighter on a dark palette.
    static QColor watchingGreen(const QPalette& palette);

    WatcherStatusLabel(WatcherStatus status, Kind kind, QWidget* parent = nullptr);

    void setStatus(WatcherStatus status, Kind kind);
    WatcherStatus status() const { return status_; }
    Kind kind() const { return kind_; }
    SettingsLabel* label() const { return label_; }

private:
    WatcherStatus status_;
    Kind kind_;
    SettingsLabel* label_;
};

} // namespace quillfern
