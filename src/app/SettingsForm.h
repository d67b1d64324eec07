#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quillfern {

// The frame of every Settings pane: a column of sections, each an optional header, a grouped box of
// rows (a rounded panel with a line between neighbouring rows that are shown) and an optional
// footer in the secondary style at caption size. The form is 540 pixels wide and exactly as tall
// as its sections at that width, so the window that shows it can take its height. Main thread.
class SettingsForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;

    // One section; made by addSection and owned by the form.
    class Section final : public QWidget {
    public:
        // Rows are shown in the order added; a hidden row takes no room and no line.
        void addRow(QWidget* row);
        // The footer under the box: a wrapping plain text, or a widget of the caller's.
        QLabel* setFooterText(const QString& text);
        void setFooter(QWidget* footer);
        QLabel* header() const { return header_; }
        QWidget* box() const { return box_; }
        QWidget* footer() const { return footer_; }

    private:
        friend class SettingsForm;
        Section(const QString& header, QWidget* parent);

        QLabel* header_ = nullptr;
        QWidget* box_ = nullptr;
        QVBoxLayout* rows_ = nullptr;
        QWidget* footer_ = nullptr;
    };

    explicit SettingsForm(QWidget* parent = nullptr);

    // A new section after the others; an empty header: none.
    Section* addSection(const QString& header = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Its one width gives its one height, which is its size hint.
    bool hasHeightForWidth() const override { return false; }

    // A row with a label at the leading edge and its value in the rest of the row.
    static QWidget* labelledRow(QLabel* label, QWidget* value);
    // A footer's text: wrapping plain text in the secondary style at caption size.
    static QLabel* footerLabel(const QString& text, QWidget* parent = nullptr);
    // Shows or hides a row; a row not yet put in a window stays as it is until it is.
    static void setRowShown(QWidget* row, bool shown);
    // The caption and callout sizes of a font, for footers and hints.
    static QFont captionFont(QFont font);
    static QFont calloutFont(QFont font);
};

} // namespace quillfern
