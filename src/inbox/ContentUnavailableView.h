#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillfern {

class SymbolIconView;

// A centred placeholder for a pane with nothing to show: a large symbol, a title and a sentence
// below it. Texts are plain. Main thread.
class ContentUnavailableView final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString symbol;
        QString title;
        QString description;

        friend bool operator==(const Content&, const Content&) = default;
    };

    explicit ContentUnavailableView(QWidget* parent = nullptr);
    ContentUnavailableView(const Content& content, QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return content_; }

private:
    Content content_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* symbolSlot_ = nullptr;
    SymbolIconView* symbol_ = nullptr;
};

} // namespace quillfern
