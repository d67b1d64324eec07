#include "platform/FileBrowserDialog.h"

#include "platform/FileDialogChoice.h"
#include "platform/FileSystemError.h"
#include "platform/FocusedButton.h"
#include "platform/Localization.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <utility>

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

// The list of the folder's entries, which tells whether its current row is moving by the person's
// own hand: a click, a drag, or a key (arrows, a typed name). The list also makes a row current
// by itself when it takes the focus, and that picks nothing.
class EntryList final : public QListView {
public:
    using QListView::QListView;
    bool isPicking() const { return picking_; }

protected:
    void keyPressEvent(QKeyEvent* event) override { picked([&] { QListView::keyPressEvent(event); }); }
    void mousePressEvent(QMouseEvent* event) override { picked([&] { QListView::mousePressEvent(event); }); }
    void mouseMoveEvent(QMouseEvent* event) override { picked([&] { QListView::mouseMoveEvent(event); }); }

private:
    template <typename Handling>
    void picked(Handling handling)
    {
        const bool before = std::exchange(picking_, true);
        handling();
        picking_ = before;
    }

    bool picking_ = false;
};

bool isReturnPress(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QByteArray homeFolderPath()
{
    return QFile::encodeName(QDir::homePath());
}

// Where the places are looked up: a thread of their own, apart from the readings, so that a
// count of stuck readings is one of readings alone. Never destroyed: the end of the process does
// not wait for a look at a home folder that hangs.
QThreadPool& placesPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("filePlaces"));
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// Runs `work` on `pool` and hands its result to `done` on the dialog's thread, unless
// the dialog has gone.
template <typename Result, typename Work, typename Done>
void onPool(QThreadPool& pool, QObject* owner, Work work, Done done)
{
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        // Taken, not copied: the future keeps nothing of 50,000 names to free later.
        done(watcher->future().takeResult());
    });
    watcher->setFuture(QtConcurrent::run(&pool, std::move(work)));
}

template <typename Result, typename Work, typename Done>
void onListingPool(QObject* owner, Work work, Done done)
{
    onPool<Result>(FileBrowserDialog::listingPool(), owner, std::move(work), std::move(done));
}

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
    , newFolderButton_(new QToolButton(this))
    , newFolderField_(new QLineEdit(this))
    , placesList_(new QListWidget(this))
    , list_(new EntryList(this))
    , listingProblem_(new QLabel(this))
    , refusal_(new QLabel(this))
    , buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    message_->setObjectName(QStringLiteral("message"));
    // A folder name in the message is the person's own text, never markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->hide();

    folderField_->setObjectName(QStringLiteral("folderField"));
    connect(folderField_, &QLineEdit::textEdited, this, &FileBrowserDialog::inputChanged);
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("upButton"));
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    //: Tooltip of the button in the program's own file dialog that shows the folder that holds the one shown.
    up->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Enclosing Folder")));
    up->setAccessibleName(up->toolTip());
    connect(up, &QToolButton::clicked, this, [this] {
        if (folder_ != "/")
            openFolderPath(FileDialogChoice::parentOf(folder_));
    });
    // Return in the folder field shows the folder typed; it does not also accept the dialog.
    folderField_->installEventFilter(this);

    newFolderButton_->setObjectName(QStringLiteral("newFolderButton"));
    newFolderButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    //: Button of the program's own file dialog that makes a folder in the folder shown.
    newFolderButton_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "New Folder")));
    newFolderButton_->setAccessibleName(newFolderButton_->toolTip());
    connect(newFolderButton_, &QToolButton::clicked, this, &FileBrowserDialog::startNewFolder);
    newFolderField_->setObjectName(QStringLiteral("newFolderField"));
    //: Placeholder of the field in the program's own file dialog where the name of a new folder is typed; Return makes it.
    newFolderField_->setPlaceholderText(localized(QT_TRANSLATE_NOOP("Quillfern", "Name of the new folder, then Return")));
    newFolderField_->installEventFilter(this);
    newFolderField_->hide();

    placesList_->setObjectName(QStringLiteral("placesList"));
    //: Accessible name of the list of places (home folder, Pictures, volumes) in the program's own file dialog.
    placesList_->setAccessibleName(localized(QT_TRANSLATE_NOOP("Quillfern", "Places")));
    placesList_->setMaximumWidth(170);
    // A place opens on one click, as in the desktop's dialogs; Return on it opens it too.
    connect(placesList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openPlace(placesList_->row(item)); });
    placesList_->installEventFilter(this);

    list_->setObjectName(QStringLiteral("listView"));
    list_->setModel(entries_);
    // Every row is as tall as the first, so the list lays out 50,000 rows without asking each.
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Return on an entry opens it here, and the dialog's default button is left alone.
    list_->installEventFilter(this);
    connect(list_, &QListView::activated, this, &FileBrowserDialog::openEntry);
    // A file the person picks gives its name to the name field; the list taking the focus (Tab)
    // makes its first row current and leaves what was typed alone.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (static_cast<EntryList*>(list_)->isPicking())
            takeSelectedName();
    });

    for (QLabel* label : {listingProblem_, refusal_}) {
        // The reasons name paths, the person's own text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->hide();
    }
    listingProblem_->setObjectName(QStringLiteral("listingProblem"));
    refusal_->setObjectName(QStringLiteral("refusal"));
    QPalette warning = refusal_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    refusal_->setPalette(warning);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(folderField_, 1);
    pathRow->addWidget(up);
    pathRow->addWidget(newFolderButton_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(message_, 0, 0, 1, 2);
    grid->addLayout(pathRow, 1, 0, 1, 2);
    grid->addWidget(newFolderField_, 2, 1);
    grid->addWidget(placesList_, 3, 0, 2, 1);
    grid->addWidget(list_, 3, 1);
    grid->addWidget(listingProblem_, 4, 1);
    if (purpose_ == Purpose::save) {
        nameField_ = new QLineEdit(this);
        nameField_->setObjectName(QStringLiteral("fileNameEdit"));
        connect(nameField_, &QLineEdit::textChanged, this, &FileBrowserDialog::updateAcceptButton);
        connect(nameField_, &QLineEdit::textEdited, this, &FileBrowserDialog::inputChanged);
        grid->addWidget(nameField_, 5, 0, 1, 2);
    }
    grid->addWidget(refusal_, 6, 0, 1, 2);
    grid->addWidget(buttons_, 7, 0, 1, 2);
    grid->setRowStretch(3, 1);
    connect(buttons_, &QDialogButtonBox::accepted, this, &FileBrowserDialog::tryAccept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(720, 460);
    updateAcceptButton();
    // Return on Enclosing Folder or New Folder presses that button, not the accept button.
    focusedButtonTakesReturnInDialogs();
    // Tab goes through the dialog as it reads: the path, its buttons, the places, the list, the
    // name, the buttons at the bottom.
    QWidget* order[] = {folderField_, up, newFolderButton_, newFolderField_, placesList_, list_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    QWidget* last = list_;
    if (nameField_) {
        setTabOrder(list_, nameField_);
        last = nameField_;
    }
    setTabOrder(last, buttons_);
    // A save starts at its name; a folder is picked in the list.
    if (nameField_)
        nameField_->setFocus();
    else
        list_->setFocus();

    // The places look at folders and volumes: off the window's thread too.
    onPool<std::vector<FilePlace>>(placesPool(), this, &FilePlaces::live, [this](std::vector<FilePlace> places) {
        places_ = std::move(places);
        for (const FilePlace& place : places_) {
            const QStyle::StandardPixmap icon = place.isVolume ? QStyle::SP_DriveHDIcon
                : place.path == homeFolderPath()                     ? QStyle::SP_DirHomeIcon
                                                               : QStyle::SP_DirIcon;
            auto* item = new QListWidgetItem(style()->standardIcon(icon), place.label, placesList_);
            item->setToolTip(FileDialogChoice::shown(place.path));
        }
        emit placesListed();
    });
}

FileBrowserDialog::~FileBrowserDialog() = default;

bool FileBrowserDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == folderField_ && isReturnPress(event)) {
        openFolderPath(FileDialogChoice::typedFolder(folderField_->text(), folder_, homeFolderPath()));
        return true;
    }
    if (watched == list_ && isReturnPress(event)) {
        // The list would pass the key on to the dialog, which would press its default button too.
        openEntry(list_->currentIndex());
        return true;
    }
    if (watched == placesList_ && isReturnPress(event)) {
        openPlace(placesList_->currentRow());
        return true;
    }
    if (watched == newFolderField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (isReturnPress(event)) {
            makeNewFolder();
            return true;
        }
        if (key == Qt::Key_Escape) {
            newFolderField_->hide();
            list_->setFocus();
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

void FileBrowserDialog::setMovedFile(const QString& path)
{
    movedFile_ = QFile::encodeName(path);
}

QString FileBrowserDialog::folder() const
{
    return FileDialogChoice::shown(folder_);
}

void FileBrowserDialog::openFolder(const QString& folder)
{
    openFolderPath(FileDialogChoice::cleanPath(QFile::encodeName(folder)));
}

void FileBrowserDialog::openFolderPath(const QByteArray& folder)
{
    folder_ = FileDialogChoice::cleanPath(folder);
    folderField_->setText(FileDialogChoice::shown(folder_));
    entries_->setEntries({});
    listing_ = true;
    listingError_ = 0;
    listingProblem_->hide();
    inputChanged();
    updateAcceptButton();
    const quint64 generation = ++generation_;
    // The watcher goes with the dialog: a reading that ends after it is never delivered.
    onListingPool<FolderEntries::Listing>(
        this, [folder = folder_, foldersOnly = purpose_ == Purpose::folder] { return FolderEntries::list(folder, foldersOnly); },
        [this, generation](FolderEntries::Listing listing) {
            if (generation != generation_)
                return;
            listing_ = false;
            listingError_ = listing.error;
            entries_->setEntries(std::move(listing.entries));
            listingProblem_->setText(listingProblem());
            listingProblem_->setVisible(listingError_ != 0);
            updateAcceptButton();
            emit listed();
        });
}

QString FileBrowserDialog::listingProblem() const
{
    const QString path = FileDialogChoice::shown(folder_);
    switch (listingError_) {
    case 0:
        return {};
    case ENOENT:
        //: Shown in the program's own file dialog in place of a folder's contents when the folder is not there (moved, deleted, or a volume that was removed). %@ is its path.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” isn’t there. It may have been moved or deleted, or its disk disconnected."), {path});
    case ENOTDIR:
        //: Shown in the program's own file dialog when a file's path was typed where a folder is asked for. %@ is the path.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is a file, not a folder. Choose a folder."), {path});
    default:
        //: Shown in the program's own file dialog in place of a folder's contents when the folder cannot be read. The first %@ is its path, the second the system's reason, such as "Permission denied".
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The contents of “%1$@” can’t be shown: %2$@."),
                         {path, FileSystemError{listingError_, {}}.reason()});
    }
}

QString FileBrowserDialog::refusal() const
{
    return refusal_->isHidden() ? QString() : refusal_->text();
}

bool FileBrowserDialog::folderFieldEdited() const
{
    return folderField_->text() != FileDialogChoice::shown(folder_);
}

std::optional<QByteArray> FileBrowserDialog::chosenPath() const
{
    if (folder_.isEmpty())
        return std::nullopt;
    // A folder typed (and not yet opened with Return) is the one meant.
    const QByteArray folder = folderFieldEdited() ? FileDialogChoice::typedFolder(folderField_->text(), folder_, homeFolderPath()) : folder_;
    if (purpose_ == Purpose::save)
        return FileDialogChoice::fileIn(folder, nameField_->text(), keptExtension_).path;
    if (folderFieldEdited())
        return folder;
    const QModelIndex current = list_->currentIndex();
    if (current.isValid() && list_->selectionModel()->isSelected(current))
        return FileDialogChoice::cleanPath(folder_ + '/' + entries_->entries()[std::size_t(current.row())].bytes());
    return folder_;
}

QString FileBrowserDialog::resolutionRefusal() const
{
    if (purpose_ != Purpose::save || folder_.isEmpty())
        return {};
    const QByteArray folder = folderFieldEdited() ? FileDialogChoice::typedFolder(folderField_->text(), folder_, homeFolderPath()) : folder_;
    return FileDialogChoice::fileIn(folder, nameField_->text(), keptExtension_).refusal;
}

std::optional<QUrl> FileBrowserDialog::chosen() const
{
    const std::optional<QByteArray> path = chosenPath();
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(FileDialogChoice::shown(*path));
}

void FileBrowserDialog::tryAccept()
{
    if (checking_)
        return;
    const std::optional<QByteArray> path = chosenPath();
    if (!path) {
        showRefusal(resolutionRefusal());
        return;
    }
    checking_ = true;
    const quint64 check = ++checkGeneration_;
    auto look = [path = *path, moved = movedFile_, save = purpose_ == Purpose::save] {
        return save ? FileDialogChoice::checkNewFile(path, moved) : FileDialogChoice::checkFolder(path);
    };
    onListingPool<QString>(this, std::move(look), [this, check, path = *path](QString refusal) {
        if (check != checkGeneration_)
            return;
        checking_ = false;
        if (!refusal.isEmpty()) {
            showRefusal(refusal);
            return;
        }
        answer_ = QUrl::fromLocalFile(FileDialogChoice::shown(path));
        accept();
    });
}

void FileBrowserDialog::showRefusal(const QString& refusal)
{
    if (refusal.isEmpty())
        return;
    refusal_->setText(refusal);
    refusal_->show();
    emit refused();
}

void FileBrowserDialog::inputChanged()
{
    ++checkGeneration_;
    checking_ = false;
    refusal_->hide();
    refusal_->clear();
}

void FileBrowserDialog::openEntry(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const FolderEntries::Entry entry = entries_->entries()[std::size_t(index.row())];
    if (entry.isFolder)
        openFolderPath(folder_ + '/' + entry.bytes());
    else
        tryAccept();
}

void FileBrowserDialog::openPlace(int row)
{
    if (row >= 0 && std::size_t(row) < places_.size())
        openFolderPath(places_[std::size_t(row)].path);
}

void FileBrowserDialog::takeSelectedName()
{
    const QModelIndex current = list_->currentIndex();
    if (current.isValid())
        inputChanged();
    if (nameField_ && current.isValid()) {
        const FolderEntries::Entry& entry = entries_->entries()[std::size_t(current.row())];
        // A name that is not text would be saved as another: it is not offered as the new name.
        if (!entry.isFolder && entry.rawName.isEmpty())
            nameField_->setText(entry.name);
    }
    updateAcceptButton();
}

void FileBrowserDialog::updateAcceptButton()
{
    const bool named = purpose_ != Purpose::save || !nameField_->text().trimmed().isEmpty();
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!folder_.isEmpty() && named);
}

void FileBrowserDialog::startNewFolder()
{
    newFolderField_->clear();
    newFolderField_->show();
    newFolderField_->setFocus();
}

void FileBrowserDialog::makeNewFolder()
{
    const QString name = newFolderField_->text();
    const QByteArray folder = folder_;
    onListingPool<QString>(this, [folder, name] { return FileDialogChoice::makeFolder(folder, name); },
                          [this, folder, name](QString refusal) {
        if (folder != folder_)
            return;
        if (!refusal.isEmpty()) {
            showRefusal(refusal);
            return;
        }
        newFolderField_->hide();
        // The new folder is shown: what is saved or chosen now goes into it.
        openFolderPath(folder + '/' + QFile::encodeName(name.trimmed()));
        list_->setFocus();
    });
}

} // namespace quillfern
