#pragma once

#include "platform/Date.h"
#include "records/ScreenshotItem.h"

#include <QLocale>
#include <QPushButton>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quillfern {

class FirstThatFits;

// The label of how a screenshot was taken, with its symbol.
class CaptureKindLabel final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureKindLabel(CaptureKind kind, QWidget* parent = nullptr);
    static QString symbolName(CaptureKind kind);
};

// Selects the screenshot a crop was made from.
class ShowOriginalButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ShowOriginalButton(std::function<void()> action, QWidget* parent = nullptr);
};

// The block under a screenshot's name in the detail pane: when it was taken, its status, how it
// was captured (a row that becomes a column when the pane is narrow), and at most one note. Built
// anew from its inputs; keeps no state. Main thread.
class DetailMetadata final : public QWidget {
    Q_OBJECT
public:
    enum class NoteKind { none, unavailable, arrived, croppedFrom, noText };

    struct Inputs {
        ScreenshotItem item;
        bool isUnavailable = false;
        bool isEvicted = false;
        std::optional<ScreenshotItem> sourceItem;
        std::function<void()> onShowOriginal; // no Show Original button without it
        bool isReadingText = false;
    };

    // The status line: "Temporary until …" for a Temporary screenshot with an expiry, else the
    // state's label.
    static QString statusText(const ScreenshotItem& item, Date now, const QLocale& locale = QLocale(),
                              const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The one note shown, by precedence.
    static NoteKind noteKind(const ScreenshotItem& item, bool isUnavailable, bool isEvicted, bool isReadingText);
    // Its sentence; the cropped-from note names the source while it is in the Inbox.
    static QString noteText(NoteKind kind, const std::optional<ScreenshotItem>& sourceItem);

    // `now` tells today from other days for the expiry time.
    DetailMetadata(std::function<Date()> now, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    NoteKind shownNote() const { return note_; }
    FirstThatFits* facts() const { return facts_; }

private:
    QWidget* factsLine(bool horizontal);

    std::function<Date()> now_;
    Inputs inputs_;
    NoteKind note_ = NoteKind::none;
    QVBoxLayout* column_ = nullptr;
    FirstThatFits* facts_ = nullptr;
    QWidget* noteRow_ = nullptr;
};

} // namespace quillfern
