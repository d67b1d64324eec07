#include "platform/FileBrowserDialog.h"

#include "platform/Localization.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace quillfern {
namespace {

// Readings stuck on a stopped server each keep a thread; past this many, a new reading waits for
// one of them, and only the dialog that asked for it shows nothing yet.
constexpr int kListingThreads = 8;

// Destroyed at the end of the process, waiting for its readings as Qt's own pool does: the
// program ends without that wait when one is stuck (see workersEndedForExit).
class ListingPool final : public QThreadPool {
public:
    ListingPool()
    {
        setObjectName(QStringLiteral("folderListings"));
        setMaxThreadCount(kListingThreads);
    }
};

} // namespace

QThreadPool& FileBrowserDialog::listingPool()
{
    static ListingPool pool;
    return pool;
}

FileBrowserDialog::FileBrowserDialog(Purpose purpose, QWidget* parent)
    : QDialog(parent)
    , purpose_(purpose)
    , entries_(new FolderEntries(this))
    , message_(new QLabel(this))
    , folderField_(new QLineEdit(this))
    , list_(new QListView(this))
    , buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    message_->setObjectName(QStringLiteral("message"));
    // A folder name in the message is the person's own text, never markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->hide();

    folderField_->setObjectName(QStringLiteral("folderField"));
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("upButton"));
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    //: Tooltip of the button in the program's own file dialog that shows the folder that holds the one shown.
    up->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Enclosing Folder")));
    up->setAccessibleName(up->toolTip());
    connect(up, &QToolButton::clicked, this, [this] {
        if (folder_ != QDir::rootPath())
            openFolder(QDir::cleanPath(folder_ + QStringLiteral("/..")));
    });
    // Return in the folder field shows the folder typed; it does not also accept the dialog.
    folderField_->installEventFilter(this);

    list_->setObjectName(QStringLiteral("listView"));
    list_->setModel(entries_);
    // Every row is as tall as the first, so the list lays out 50,000 rows without asking each.
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(list_, &QListView::activated, this, &FileBrowserDialog::openEntry);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, &FileBrowserDialog::takeSelectedName);

    auto* grid = new QGridLayout(this);
    grid->addWidget(message_, 0, 0, 1, 2);
    grid->addWidget(folderField_, 1, 0);
    grid->addWidget(up, 1, 1);
    grid->addWidget(list_, 2, 0, 1, 2);
    if (purpose_ == Purpose::save) {
        nameField_ = new QLineEdit(this);
        nameField_->setObjectName(QStringLiteral("fileNameEdit"));
        connect(nameField_, &QLineEdit::textChanged, this, &FileBrowserDialog::updateAcceptButton);
        grid->addWidget(nameField_, 3, 0, 1, 2);
    }
    grid->addWidget(buttons_, 4, 0, 1, 2);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        if (chosen())
            accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(640, 440);
    updateAcceptButton();
    if (nameField_)
        nameField_->setFocus();
}

FileBrowserDialog::~FileBrowserDialog() = default;

bool FileBrowserDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == folderField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QString typed = folderField_->text().trimmed();
            if (QDir::isAbsolutePath(typed))
                openFolder(typed);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FileBrowserDialog::setMessage(const QString& message)
{
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
}

void FileBrowserDialog::setAcceptLabel(const QString& label)
{
    buttons_->button(QDialogButtonBox::Ok)->setText(label);
}

QString FileBrowserDialog::acceptLabel() const
{
    return buttons_->button(QDialogButtonBox::Ok)->text();
}

void FileBrowserDialog::setName(const QString& name)
{
    if (nameField_)
        nameField_->setText(name);
}

QString FileBrowserDialog::name() const
{
    return nameField_ ? nameField_->text() : QString();
}

void FileBrowserDialog::openFolder(const QString& folder)
{
    folder_ = QDir::cleanPath(folder);
    folderField_->setText(folder_);
    entries_->setEntries({});
    listing_ = true;
    updateAcceptButton();
    const quint64 generation = ++generation_;
    // The watcher goes with the dialog: a reading that ends after it is never delivered.
    auto* watcher = new QFutureWatcher<std::vector<FolderEntries::Entry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        listing_ = false;
        // Taken, not copied: the future keeps nothing of 50,000 names to free later.
        entries_->setEntries(watcher->future().takeResult());
        updateAcceptButton();
        emit listed();
    });
    watcher->setFuture(QtConcurrent::run(&listingPool(), &FolderEntries::list, folder_, purpose_ == Purpose::folder));
}

std::optional<QUrl> FileBrowserDialog::chosen() const
{
    if (folder_.isEmpty())
        return std::nullopt;
    if (purpose_ == Purpose::save) {
        const QString typed = nameField_->text().trimmed();
        if (typed.isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(QDir::cleanPath(QDir(folder_).filePath(typed)));
    }
    const QModelIndex current = list_->currentIndex();
    if (current.isValid() && list_->selectionModel()->isSelected(current))
        return QUrl::fromLocalFile(QDir(folder_).filePath(entries_->entries()[std::size_t(current.row())].name));
    return QUrl::fromLocalFile(folder_);
}

void FileBrowserDialog::openEntry(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const FolderEntries::Entry entry = entries_->entries()[std::size_t(index.row())];
    if (entry.isFolder)
        openFolder(QDir(folder_).filePath(entry.name));
    else if (chosen())
        accept();
}

void FileBrowserDialog::takeSelectedName()
{
    const QModelIndex current = list_->currentIndex();
    if (nameField_ && current.isValid() && !entries_->entries()[std::size_t(current.row())].isFolder)
        nameField_->setText(entries_->entries()[std::size_t(current.row())].name);
    updateAcceptButton();
}

void FileBrowserDialog::updateAcceptButton()
{
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(chosen().has_value());
}

} // namespace quillfern
