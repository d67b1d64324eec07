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

class QHBoxLayout;
class QLabel;

namespace quillfern {

class FirstThatFits;

class ScreenshotStatusIcon;
class SymbolIconView;

// The label of how a screenshot was taken, with its symbol.
class CaptureKindLabel final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureKindLabel(CaptureKind kind, QWidget* parent = nullptr);
    static QString symbolName(CaptureKind kind);

    // True when its text changed.
    bool setKind(CaptureKind kind);

private:
    SymbolIconView* symbol_ = nullptr;
    QLabel* text_ = nullptr;
};

// Selects the screenshot a crop was made from.
class ShowOriginalButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ShowOriginalButton(std::function<void()> action, QWidget* parent = nullptr);
};

// The block under a screenshot's name in the detail pane: when it was taken, its status, how it
// was captured (a row that becomes a column when the pane is narrow), and at most one note. Its
// widgets are made once and redrawn in place from its inputs, so a focused Show Original button
// keeps the focus across changes that leave it shown. Keeps no state beyond its inputs. Main
// thread.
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
    // The Show Original button; hidden unless a crop's source is in the Inbox.
    QPushButton* showOriginalButton() const { return showOriginal_; }

private:
    // One arrangement of the facts: a row or a column of the same three.
    struct FactsLine {
        QWidget* line = nullptr;
        QWidget* dateFact = nullptr;
        QLabel* date = nullptr;
        ScreenshotStatusIcon* statusIcon = nullptr;
        QLabel* status = nullptr;
        QWidget* statusFact = nullptr;
        CaptureKindLabel* kind = nullptr;
    };
    QWidget* makeFactsLine(bool horizontal, FactsLine& line);
    // True when a text changed.
    bool redrawFacts(FactsLine& line, const QString& date, const QString& status);
    void redrawNote();

    std::function<Date()> now_;
    Inputs inputs_;
    NoteKind note_ = NoteKind::none;
    FirstThatFits* facts_ = nullptr;
    FactsLine rowFacts_;
    FactsLine columnFacts_;
    QWidget* noteRow_ = nullptr;
    QHBoxLayout* noteLayout_ = nullptr;
    ScreenshotStatusIcon* noteWarning_ = nullptr;
    SymbolIconView* noteSymbol_ = nullptr;
    QLabel* noteText_ = nullptr;
    QWidget* noteGap_ = nullptr;
    QPushButton* showOriginal_ = nullptr;
};

} // namespace quillfern
