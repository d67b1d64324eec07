#include "app/WelcomeView.h"

#include "app/ApplicationWindow.h"
#include "app/FixedWindow.h"
#include "app/OpenScreenshotOptionsButton.h"
#include "app/PendingConnections.h"
#include "app/WindowTextStyles.h"
#include "platform/TextStyles.h"
#include "model/AppModel.h"
#include "platform/FocusedButton.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/QuillfernHelp.h"
#include "platform/SymbolIcon.h"
#include "popup/RowLayout.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfern {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Room for `lines` lines of `label`'s text, kept whether or not the text fills it.
void reserveLines(QLabel& label, int lines)
{
    label.setWordWrap(true);
    label.setMinimumHeight(label.fontMetrics().lineSpacing() * lines);
    label.setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
}

} // namespace

WelcomeHeader::WelcomeHeader(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QLabel* image = makeApplicationIconLabel(80, this)) {
        layout->addWidget(image, 0, Qt::AlignHCenter);
        layout->addSpacing(8);
    }
    QLabel* title = plainLabel(welcomeWindowTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(WindowTextStyles::title());
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    //: The app’s tagline, below the app name in the About window.
    QLabel* tagline = plainLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot now, decide later.")), this);
    tagline->setAlignment(Qt::AlignHCenter);
    TextStyles::makeSecondary(*tagline);
    layout->addSpacing(2);
    layout->addWidget(tagline);
}

WelcomeFactRow::WelcomeFactRow(const QString& systemImage, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new SymbolIconView(systemImage, 18, QPalette::PlaceholderText, this), 0, Qt::AlignVCenter);
    QLabel* label = plainLabel(text, this);
    reserveLines(*label, 2);
    layout->addWidget(label, 1);
    // Read as one: the symbol says nothing the text does not.
    setAccessibleName(text);
    setFocusPolicy(Qt::NoFocus);
}

WelcomeThumbnailTip::WelcomeThumbnailTip(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new SymbolIconView(QStringLiteral("info.circle"), 16, QPalette::PlaceholderText, this), 0,
                   Qt::AlignTop);
    //: Tip in the first-run window about the macOS Show Floating Thumbnail setting. Use Apple’s localized name for that setting.
    QLabel* tip = plainLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "macOS shows a floating thumbnail after each capture. "
                                                                      "Quillfern’s popup appears sooner with it turned off. "
                                                                      "Quillfern doesn’t change the floating thumbnail "
                                                                      "setting for you.")),
                             this);
    tip->setObjectName(QStringLiteral("tip"));
    QFont callout = WindowTextStyles::callout();
    tip->setFont(callout);
    reserveLines(*tip, 3);
    row->addWidget(tip, 1);
    layout->addLayout(row);
    setAccessibleName(tip->text());
    if (isScreenshotAppAvailable())
        layout->addWidget(new OpenScreenshotOptionsButton(openScreenshotApp, this), 0, Qt::AlignLeading);
}

void WelcomeThumbnailTip::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06F);
    painter.fillPath(shape, fill);
}

WelcomeActions::WelcomeActions(std::function<void()> onChooseFolder, std::function<void()> onHelp,
                               std::function<void()> onNotNow, QWidget* parent)
    : QWidget(parent)
{
    AdaptiveActionRow row;
    row.distribution = AdaptiveActionRow::Distribution::leadingAndTrailing;
    row.spacing = 8;
    row.trailingSpacing = 16;
    auto* layout = new AdaptiveActionRowLayout(row, this);

    auto* quiet = new QWidget(this);
    auto* quietLayout = new QHBoxLayout(quiet);
    quietLayout->setContentsMargins(0, 0, 0, 0);
    quietLayout->setSpacing(8);
    //: Quiet button in the first-run window that closes it without choosing a folder. Esc triggers it. Title case.
    notNow_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Not Now")), quiet);
    notNow_->setObjectName(QStringLiteral("notNow"));
    //: Button in the first-run window that opens the Quillfern help book. Quillfern is the app name: don’t translate it. Use Apple’s standard wording for an app’s help command. Title case.
    help_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern Help")), quiet);
    help_->setObjectName(QStringLiteral("help"));
    quietLayout->addWidget(notNow_);
    quietLayout->addWidget(help_);
    layout->addWidget(quiet);

    //: Primary button on the first-run screen of the Inbox that opens a folder picker. The ellipsis character (…) means it opens a dialog. Title case.
    chooseFolder_ = new QPushButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose Screenshot Folder…")), this);
    chooseFolder_->setObjectName(QStringLiteral("chooseFolder"));
    chooseFolder_->setDefault(true);
    layout->addWidget(chooseFolder_);

    const auto run = [](const std::function<void()>& action) {
        return [action] {
            assertMainThread();
            if (action)
                action();
        };
    };
    connect(notNow_, &QPushButton::clicked, this, run(onNotNow));
    connect(help_, &QPushButton::clicked, this, run(onHelp));
    connect(chooseFolder_, &QPushButton::clicked, this, run(onChooseFolder));
}

WelcomeContent::WelcomeContent(AppModel& model, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , dismiss_(std::move(dismiss))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new WelcomeHeader(this));

    auto* facts = new QVBoxLayout;
    facts->setSpacing(10);
    //: First of three one-line facts in the first-run window. Sentence case.
    facts->addWidget(new WelcomeFactRow(QStringLiteral("folder"),
                                        localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern watches the folder where macOS saves screenshots.")),
                                        this));
    //: Second of three one-line facts in the first-run window. Temporary, Keep, and Move to Trash are the names of the three buttons in the screenshot popup: use the same wording as those buttons. Sentence case.
    facts->addWidget(new WelcomeFactRow(QStringLiteral("clock"),
                                        localized(QT_TRANSLATE_NOOP("Quillfern", "Every capture offers Temporary, Keep, or Move to Trash.")),
                                        this));
    //: Third of three one-line facts in the first-run window: image descriptions and suggested file names are made on the person’s own Mac, not in a cloud service. Sentence case.
    facts->addWidget(new WelcomeFactRow(QStringLiteral("sparkles"),
                                        localized(QT_TRANSLATE_NOOP("Quillfern", "Descriptions and names are created on your Mac.")),
                                        this));
    layout->addSpacing(20);
    layout->addLayout(facts);

    layout->addSpacing(18);
    layout->addWidget(new WelcomeThumbnailTip(this));
    layout->addStretch();
    layout->addSpacing(20);

    actions_ = new WelcomeActions([this] { chooseFolder(); }, [] { QuillfernHelp::showHelp(); },
                                  [this] { dismiss_(); }, this);
    layout->addWidget(actions_);
}

void WelcomeContent::chooseFolder()
{
    assertMainThread();
    // The model's folder is read once the picker has closed and the chosen folder is in use.
    const QPointer<WelcomeContent> self(this);
    PendingConnections::chooseWatchFolder(model_, AppModel::ErrorScope::inbox, [self] {
        if (self && self->model_.watchFolderURL())
            self->dismiss_();
    });
}

WelcomeView::WelcomeView(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(welcomeWindowTitle());
    auto* layout = new QVBoxLayout(this);
    // The window keeps the window manager's title bar, so the content starts a little below it.
    layout->setContentsMargins(28, 20, 28, 24);
    const QPointer<QWidget> self(this);
    content_ = new WelcomeContent(model, [self] {
        if (self)
            self->close();
    }, this);
    layout->addWidget(content_);

    // The window's own keys: Return and Enter press the focused button, else choose a folder;
    // Escape closes without one.
    pressFocusedButtonOnReturn(this, [button = QPointer<QPushButton>(content_->actions()->chooseFolderButton())] {
        if (button)
            button->click();
    });
    defaultFollowsFocus(this, [button = QPointer<QPushButton>(content_->actions()->chooseFolderButton())] {
        return button.data();
    });
    // The default button starts with the focus, so that Return does what its look promises.
    content_->actions()->chooseFolderButton()->setFocus(Qt::OtherFocusReason);
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, this, [button = QPointer<QPushButton>(content_->actions()->notNowButton())] {
        // Escape in an open menu of the window closes that menu only.
        if (!keyHeldByPopup(Qt::Key_Escape) && button)
            button->click();
    });
    addAction(escape);
}

} // namespace quillfern
