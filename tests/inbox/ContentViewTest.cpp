// The Inbox window as a desktop window: focus, keys, selection, menus and what it shows over itself.

#include "imaging/ScreenshotThumbnail.h"
#include "inbox/ContentUnavailableView.h"
#include "inbox/ContentView.h"
#include "inbox/DownloadStatusRow.h"
#include "inbox/ImageEditorView.h"
#include "inbox/InboxDetail.h"
#include "inbox/InboxFilterMenu.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxSidebar.h"
#include "inbox/QuickLookWindow.h"
#include "inbox/RecognizedTextSheet.h"
#include "inbox/ScreenshotCommands.h"
#include "inbox/ScreenshotDetailView.h"
#include "inbox/ScreenshotNameEditor.h"
#include "popup/MoveToTrashButton.h"
#include "support/Artifacts.h"
#include "support/FakeFileOperations.h"
#include "support/InboxWindowFixture.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::InboxWindowFixture;
using testing::RecordBuilder;
using Kind = ScreenshotAction::Kind;

// Fails the test on Qt's warning that two actions answer one key.
class AmbiguityWatch {
public:
    // Installs this watch as Qt's message handler and keeps the handler it replaces, for the
    // destructor to put back. While installed, handle counts matching messages and passes none of
    // them on.
    AmbiguityWatch() { previous_ = qInstallMessageHandler(&AmbiguityWatch::handle); }
    ~AmbiguityWatch() { qInstallMessageHandler(previous_); }
    // Shared by every watch. A test sets it to 0 after creating its watch, since earlier tests may
    // have left a count.
    static inline int count = 0;

private:
    // Only the message text is examined; the type and the context are ignored.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (message.contains(QLatin1String("Ambiguous shortcut")))
            ++count;
    }
    QtMessageHandler previous_ = nullptr;
};

// Each test gets a fresh InboxWindowFixture whose model lists a, b and c in the watch folder /s.
// Most tests call fixture.open() before looking at the window, and settle() after each change
// before checking what followed.
class ContentViewTest : public ::testing::Test {
protected:
    ContentViewTest()
    {
        // The records' paths all lie under /s, the folder set here.
        fixture.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/s")));
        fixture.model().setItems({a, b, c});
    }

    AppModel& model() { return fixture.model(); }
    ContentView& window() { return *fixture.window; }
    InboxListView* list() { return window().sidebar()->list(); }
    void settle() { fixture.settle(); }
    // Finds a record's row by its id rather than its position.
    QModelIndex row(const ScreenshotItem& item) { return window().listModel()->indexOf(item.id); }
    void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes straight to `widget`. Whichever widget has the focus does not matter here.
        QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    // A list far longer than the window shows, "Shot 0" to "Shot 2999", open.
    std::vector<ScreenshotItem> openWithManyRecords()
    {
        std::vector<ScreenshotItem> records;
        // The ids come from the index, so re-setting records later keeps each record's identity
        // while its path changes.
        for (int i = 0; i < 3000; ++i)
            records.push_back(RecordBuilder().id(RecordBuilder::uuid(i + 1)).path(QStringLiteral("/s/Shot %1.png").arg(i)));
        // Replaces a, b and c. Tests using this helper see only the 3000 "Shot" records.
        model().setItems(records);
        fixture.open();
        return records;
    }
    // Selects `item` alone and clicks its name in the detail pane, as a person starts a rename.
    ScreenshotNameEditor* startRenaming(const ScreenshotItem& item)
    {
        // Selected alone, so the detail pane shows this record's name editor.
        select({item});
        ScreenshotNameEditor* editor = window().detail()->detailView()->nameEditor();
        // Clicking the resting label is how a person starts a rename. It only takes effect for a
        // record that can be renamed.
        QTest::mouseClick(editor->restingLabel(), Qt::LeftButton);
        settle();
        return editor;
    }
    // Selection goes through the model, not the list widget. The list is expected to follow the
    // model.
    void select(std::initializer_list<ScreenshotItem> items)
    {
        QSet<QUuid> ids;
        for (const auto& item : items)
            ids.insert(item.id);
        model().setSelectedItemIDs(ids);
        settle();
    }

    // Declared first, so the window fixture exists before `known` and the records are built. The
    // constructor's body runs after all of these, so setItems sees a, b and c.
    InboxWindowFixture fixture;
    // The file that ModelHarness::anyRegularFile stands for, which the records know as theirs.
    const FileIdentity known = *testing::ModelHarness::anyRegularFile(QUrl());
    // Only a has recognized text, "alpha words", which the text sheet and the copy test use. c
    // starts permanent; b keeps the builder's default state.
    ScreenshotItem a = RecordBuilder().path(QStringLiteral("/s/Alpha.png")).fileIdentity(known).recognizedText(QStringLiteral("alpha words"));
    ScreenshotItem b = RecordBuilder().path(QStringLiteral("/s/Beta.png")).fileIdentity(known);
    ScreenshotItem c = RecordBuilder().path(QStringLiteral("/s/Gamma.png")).fileIdentity(known).state(ScreenshotItem::State::permanent);
};

TEST_F(ContentViewTest, FrameTitleAndWhereFocusStarts)
{
    fixture.open();
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Quillfern"));
    EXPECT_EQ(window().minimumSize(), QSize(720, 460));
    EXPECT_EQ(window().sidebar()->minimumWidth(), 220);
    EXPECT_EQ(window().sidebar()->maximumWidth(), 420);
    // The splitter's first pane, the sidebar, starts at 280, between its minimum of 220 and its
    // maximum of 420.
    EXPECT_EQ(window().splitter()->sizes().front(), 280);
    EXPECT_EQ(QApplication::focusWidget(), list());
    // With nothing selected, or with several rows, the toolbar's subtitle is the count. With one
    // row selected it is empty, because the toolbar shows that record's buttons.
    EXPECT_EQ(window().subtitleLabel()->text(), QStringLiteral("3 screenshots"));
    select({a});
    EXPECT_EQ(window().subtitleLabel()->text(), QString());
    select({a, b});
    EXPECT_EQ(window().subtitleLabel()->text(), QStringLiteral("3 screenshots"));
    // Several rows give the selection pane, not a single record's detail.
    EXPECT_EQ(window().detail()->content(), InboxDetail::Content::selection);
}

TEST_F(ContentViewTest, TheToolbarIsShownOnlyWithASubtitleOrButtons)
{
    fixture.open();
    // Looked up by object name, since the test has no other handle on the bar.
    QToolBar* toolbar = window().findChild<QToolBar*>(QStringLiteral("inboxToolbar"));
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(toolbar->isVisible()) << "the count";
    select({a});
    EXPECT_TRUE(toolbar->isVisible()) << "the buttons";
    // No records means no count and no selection, so neither a subtitle nor buttons give the bar a
    // reason to show.
    model().setItems({});
    settle();
    EXPECT_TRUE(window().subtitleLabel()->text().isEmpty());
    EXPECT_FALSE(toolbar->isVisible()) << "no empty strip";
    model().setItems({a, b, c});
    settle();
    EXPECT_TRUE(toolbar->isVisible());
}

// At launch nothing is listed yet: the window's first paint is not kept waiting for a bar nobody
// sees. It is built hidden on a turn of its own after the window's, so the turn that lists the
// records only shows it, the same as ever.
TEST_F(ContentViewTest, TheToolbarIsBuiltHiddenOnATurnAfterTheWindowsFirst)
{
    model().setItems({});
    // The window is made by hand instead of with fixture.open(), so its first turn can be seen on
    // its own.
    fixture.window = std::make_unique<ContentView>(model(), fixture.presentation, fixture.services());
    window().resize(920, 620);
    window().show();
    QApplication::processEvents();
    EXPECT_FALSE(window().findChild<QToolBar*>(QStringLiteral("inboxToolbar"))) << "not in the window's first turn";
    // Runs exactly one posted turn, the one on which the bar is built.
    fixture.harness.loop.runOneTurn();
    QToolBar* toolbar = window().findChild<QToolBar*>(QStringLiteral("inboxToolbar"));
    ASSERT_TRUE(toolbar) << "built on the next";
    // isVisibleTo checks against the window itself, since the bar is built hidden whatever the
    // window's own state.
    EXPECT_FALSE(toolbar->isVisibleTo(&window())) << "nothing to show yet";
    settle();
    model().setItems({a, b, c});
    settle();
    EXPECT_EQ(window().findChild<QToolBar*>(QStringLiteral("inboxToolbar")), toolbar);
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(window().subtitleLabel()->text(), QStringLiteral("3 screenshots"));
    EXPECT_FALSE(window().toolbarAction("cropAction")->isVisible());
    // Taken with the buttons hidden, to compare with the height once one record is selected and
    // they show.
    const int height = toolbar->height();
    select({a});
    EXPECT_TRUE(window().toolbarAction("cropAction")->isVisible());
    EXPECT_EQ(toolbar->height(), height) << "as tall with its buttons hidden as with them shown";
}

// At launch with records listed, the window is made on one turn and shown on a later one: the turn
// that makes it leaves the bar to a turn of its own, and the window shows with the bar in place. A
// window shown on the turn it is made has its bar for its first paint all the same: the list does
// not move down under the pointer a turn later.
TEST_F(ContentViewTest, TheToolbarIsInPlaceWhenTheWindowFirstShows)
{
    // A lambda because the window is replaced below, and each call must look in the current
    // window.
    const auto bar = [this] { return window().findChild<QToolBar*>(QStringLiteral("inboxToolbar")); };
    fixture.window = std::make_unique<ContentView>(model(), fixture.presentation, fixture.services());
    // Made but neither shown nor settled: the bar is not there yet.
    EXPECT_FALSE(bar()) << "not on the turn that makes the window";
    settle();
    ASSERT_TRUE(bar()) << "on a turn of its own";
    window().resize(920, 620);
    window().show();
    QApplication::processEvents();
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(window().subtitleLabel()->text(), QStringLiteral("3 screenshots"));

    // The second window replaces the first and is shown on the same turn it was made, without a
    // settle in between.
    fixture.window = std::make_unique<ContentView>(model(), fixture.presentation, fixture.services());
    window().resize(920, 620);
    window().show();
    QApplication::processEvents();
    ASSERT_TRUE(bar()) << "in place as the window shows";
    EXPECT_TRUE(bar()->isVisible());
    // Taken before settle, so the comparison after it shows whether the list moved once the
    // remaining turns ran.
    const int top = list()->mapTo(&window(), QPoint()).y();
    settle();
    EXPECT_EQ(list()->mapTo(&window(), QPoint()).y(), top);
}

// The window's first paint shows the menus' titles alone; their items, and the keys they carry,
// are made on the turns the window's first turn asked for, and the keys work with no menu ever opened.
TEST_F(ContentViewTest, TheMenusItemsAreMadeOnTheTurnAfterTheWindowsAndTheirKeysWorkUnopened)
{
    model().setItems({a, b, c});
    fixture.window = std::make_unique<ContentView>(model(), fixture.presentation, fixture.services());
    window().resize(920, 620);
    window().show();
    QApplication::setActiveWindow(&window());
    QApplication::processEvents();
    QStringList titles;
    // Only the menu bar's titles are read, since the menus themselves have no items yet.
    for (QAction* menu : window().menuBar()->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, QStringList({QStringLiteral("Edit"), QStringLiteral("Screenshot")}));
    EXPECT_TRUE(window().commands()->screenshotMenu()->actions().isEmpty()) << "no items in the first turn";
    EXPECT_TRUE(window().commands()->editMenu()->actions().isEmpty());

    // The count is read once, so exactly the turns pending after the first turn are run, and no
    // turn posted by them.
    for (int posted = fixture.harness.loop.pendingPostCount(); posted > 0; --posted)
        fixture.harness.loop.runOneTurn();
    EXPECT_FALSE(window().commands()->screenshotMenu()->actions().isEmpty()) << "made on a later turn";
    EXPECT_FALSE(window().commands()->editMenu()->actions().isEmpty());
    EXPECT_FALSE(window().commands()->screenshotMenu()->isVisible());
    // The Find action is on the window itself, so its key works with the Screenshot and Edit menus
    // never opened.
    EXPECT_TRUE(window().actions().contains(window().commands()->findAction()));
    // Ctrl+C is bound to Copy Screenshot, which a later test checks is the only action on that
    // key.
    EXPECT_EQ(window().commands()->action(Kind::copyScreenshot)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

    list()->setFocus();
    // The key goes to the list with the menus never shown, so only an action on the window can
    // have caught it.
    press(list(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->searchField()) << "Find's key, its menu never opened";
}

// The records landing at launch turn the empty Inbox's placeholder into the one for no selection:
// the same pane, its symbol and texts changed, and back when the Inbox empties.
TEST_F(ContentViewTest, TheDetailPlaceholderChangesInPlaceAsRecordsComeAndGo)
{
    model().setItems({});
    fixture.open();
    // Kept to check that the same placeholder object serves all three states below.
    ContentUnavailableView* placeholder = window().detail()->placeholder();
    ASSERT_TRUE(placeholder);
    // The symbol and title are what tell the empty Inbox from No Screenshot Selected.
    EXPECT_EQ(placeholder->content().symbol, QStringLiteral("viewfinder"));
    model().setItems({a, b, c});
    settle();
    EXPECT_EQ(window().detail()->content(), InboxDetail::Content::noSelection);
    EXPECT_EQ(window().detail()->placeholder(), placeholder);
    EXPECT_EQ(placeholder->content().symbol, QStringLiteral("rectangle.dashed"));
    EXPECT_EQ(placeholder->content().title, QStringLiteral("No Screenshot Selected"));
    // The grab is saved as a test artifact and plays no part in the checks.
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("placeholder-no-selection"));
    model().setItems({});
    settle();
    EXPECT_EQ(window().detail()->placeholder(), placeholder);
    EXPECT_EQ(placeholder->content().title, QStringLiteral("No Screenshots Yet"));
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("placeholder-no-screenshots"));
}

// A second row joining the selection takes the toolbar's buttons away and brings the count: the list
// stays where it is under the pointer. A removal of a few names them.
TEST_F(ContentViewTest, TheListStaysPutAsTheSelectionGrowsAndAFewRemovalsAreNamed)
{
    fixture.open();
    // The list's top in window coordinates: any change in what the toolbar shows above it would
    // move it.
    const auto listTop = [&] { return list()->mapTo(&window(), QPoint(0, 0)).y(); };
    select({a});
    const int withOne = listTop();
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("toolbar-one-selected"));
    select({a, b});
    EXPECT_EQ(listTop(), withOne) << "the list did not move";
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("toolbar-two-selected"));
    select({});
    EXPECT_EQ(listTop(), withOne);

    // The removal is requested through the presentation directly, with no key or button involved.
    fixture.presentation->requestDeletion({a, b}, DisposalReason::chosen);
    settle();
    ASSERT_TRUE(window().batchDialog());
    // The body counts the screenshots and then lists their file names, one per line after a blank
    // line.
    EXPECT_EQ(window().batchDialog()->informativeText(),
              QStringLiteral("2 screenshots will be removed from their folders and from Quillfern. You can recover them from Trash."
                             "\n\nAlpha.png\nBeta.png"));
    testing::saveArtifact(window().batchDialog()->grab().toImage(), QStringLiteral("inbox"), QStringLiteral("batch-removal-named"));
    // Escape closes the dialog, so no removal is carried out.
    press(window().batchDialog(), Qt::Key_Escape);
}

// With nothing selected no row looks current, and the selection pane's buttons stand centred under
// its heading however wide the window is.
TEST_F(ContentViewTest, NothingSelectedShowsNoCurrentRowAndTheSelectionButtonsAreCentred)
{
    fixture.open();
    // A wide window, so centring is checked where the pane is much wider than its buttons.
    window().resize(1200, 700);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), list());
    // No row is current while nothing is selected, so none looks focused.
    EXPECT_FALSE(list()->currentIndex().isValid()) << "no current row beside No Screenshot Selected";
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("nothing-selected"));
    select({a});
    EXPECT_EQ(list()->currentIndex(), row(a));
    select({});
    EXPECT_FALSE(list()->currentIndex().isValid());
    // The arrows still start from the top.
    press(list(), Qt::Key_Down);
    // Down with no current row selects the first row, a.
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});

    select({a, b});
    QWidget* pane = window().findChild<QWidget*>(QStringLiteral("selectionView"));
    QWidget* actions = window().findChild<QWidget*>(QStringLiteral("selectionActions"));
    QWidget* heading = window().findChild<QWidget*>(QStringLiteral("selectionHeading"));
    ASSERT_TRUE(pane && actions && heading);
    // Maps each widget's centre into the pane's coordinates. The tolerance of 1 allows for a width
    // that does not halve evenly.
    const auto centreX = [&](QWidget* widget) { return widget->mapTo(pane, widget->rect().center()).x(); };
    EXPECT_NEAR(centreX(actions), pane->width() / 2, 1);
    EXPECT_NEAR(centreX(heading), pane->width() / 2, 1);
    // The buttons' strip is kept at 520 or narrower but never below what its buttons need.
    EXPECT_LE(actions->width(), 520);
    EXPECT_GE(actions->width(), actions->sizeHint().width());
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("selection-pane-centred"));
}

TEST_F(ContentViewTest, TabGoesSearchFilterListThenDetail)
{
    fixture.open();
    select({b});
    list()->setFocus();
    QWidget* searchField = window().sidebar()->searchField();
    // Tab order starts from the search field, whatever had the focus before.
    searchField->setFocus();
    press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->filterMenu());
    press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list());
    press(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_TRUE(next);
    // The class and object name are printed so a failure shows which widget took the focus.
    EXPECT_TRUE(window().detail()->isAncestorOf(next)) << next->metaObject()->className() << " "
                                                       << next->objectName().toStdString();
}

TEST_F(ContentViewTest, ListKeysMoveExtendAndSelectAll)
{
    fixture.open();
    // Making a row current selects it alone.
    list()->setCurrentIndex(row(a));
    settle();
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});
    press(list(), Qt::Key_Down);
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{b.id});
    // Shift+Down extends the selection from b down to c instead of moving it.
    press(list(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(model().selectedItemIDs(), (QSet<QUuid>{b.id, c.id}));
    // Home and End move the selection to the first and last rows and drop the extension.
    press(list(), Qt::Key_Home);
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});
    press(list(), Qt::Key_End);
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{c.id});
    // Ctrl+A selects every row. Return then neither opens anything nor changes the selection.
    press(list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model().selectedItemIDs(), (QSet<QUuid>{a.id, b.id, c.id}));
    // Return has no action on a row.
    select({a});
    press(list(), Qt::Key_Return);
    EXPECT_FALSE(fixture.presentation->isPresentingModal());
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});
}

TEST_F(ContentViewTest, ClicksSelectExtendAndToggle)
{
    fixture.open();
    // Clicks the centre of the record's row in the list's viewport, where mouse events for the
    // rows arrive.
    const auto click = [&](const ScreenshotItem& item, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, list()->visualRect(row(item)).center());
        settle();
    };
    click(a, Qt::NoModifier);
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{a.id});
    // Shift-click selects the whole range from a to c, b included.
    click(c, Qt::ShiftModifier);
    EXPECT_EQ(model().selectedItemIDs(), (QSet<QUuid>{a.id, b.id, c.id}));
    // Ctrl-click toggles b out and leaves a and c.
    click(b, Qt::ControlModifier);
    EXPECT_EQ(model().selectedItemIDs(), (QSet<QUuid>{a.id, c.id}));
    // A double click opens nothing.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->visualRect(row(b)).center());
    settle();
    EXPECT_FALSE(fixture.presentation->isPresentingModal());
}

TEST_F(ContentViewTest, SelectionFollowsTheModelAndIsPrunedByTheSearch)
{
    fixture.open();
    select({a, b});
    EXPECT_EQ(list()->selectionModel()->selectedRows().size(), 2);
    // "bet" matches only Beta, so a is pruned from the selection, which leaves one record and its
    // detail.
    QTest::keyClicks(window().sidebar()->searchField(), QStringLiteral("bet"));
    settle();
    EXPECT_EQ(fixture.presentation->filter().text, QStringLiteral("bet"));
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{b.id});
    EXPECT_EQ(window().detail()->content(), InboxDetail::Content::detail);
    ASSERT_TRUE(window().detail()->detailView());
    EXPECT_EQ(window().detail()->detailView()->inputs().item.id, b.id);
    // Clearing the search brings nothing back.
    window().sidebar()->searchField()->clear();
    QTest::keyClick(window().sidebar()->searchField(), Qt::Key_Backspace);
    fixture.presentation->setFilter({});
    settle();
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{b.id});
}

TEST_F(ContentViewTest, EscapeInTheSearchFieldClearsItThenLeavesIt)
{
    fixture.open();
    QLineEdit* search = window().sidebar()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("bet"));
    settle();
    ASSERT_EQ(fixture.presentation->filter().text, QStringLiteral("bet"));

    // The first Escape empties both the field and the filter, so all three records show again.
    press(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(fixture.presentation->filter().text.isEmpty());
    EXPECT_EQ(window().listModel()->visibleIDs().size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), search) << "the first Escape only clears";

    // The second Escape moves the focus to the list, and the filter stays empty.
    press(search, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), list());
    EXPECT_TRUE(fixture.presentation->filter().text.isEmpty());
}

// Text typed while the list has the keyboard is a search: the field takes the keyboard and the
// text, after what it held. The list keeps its own keys (arrows, Space, Delete, Return, Ctrl
// and Alt chords), and none of them types into the search or jumps to a row by its first letter.
TEST_F(ContentViewTest, TextTypedInTheListGoesToTheSearchAndTheListKeepsItsOwnKeys)
{
    // Beacon joins Beta among names starting with B. A letter typed in the list must therefore go
    // to the search and leave b selected, not jump to a row by its first letter.
    const ScreenshotItem d = RecordBuilder().path(QStringLiteral("/s/Beacon.png")).fileIdentity(known);
    model().setItems({a, b, c, d});
    fixture.open();
    QLineEdit* search = window().sidebar()->searchField();
    struct Case {
        const char* what;
        QString searchBefore;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        // What follows: the search's text (none: the list kept the keyboard) and the selection
        // (none: whatever the list's own key makes of it).
        std::optional<QString> searchAfter;
        std::optional<QSet<QUuid>> selectedAfter;
    };
    // b stays selected, because every name these cases search for matches Beta.
    const std::optional<QSet<QUuid>> unchanged = QSet<QUuid>{b.id};
    // An empty optional: the case leaves the selection unchecked.
    const std::optional<QSet<QUuid>> any;
    // The keypad 5 matches no name, so it empties the selection. Down and End come from b with the
    // list in the order the records were set. Ctrl+A carries its control character as text and
    // still selects every row.
    const Case cases[] = {
        {"a letter", {}, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), QStringLiteral("b"), unchanged},
        {"a capital", {}, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"), QStringLiteral("B"), unchanged},
        {"after a search", QStringLiteral("Be"), Qt::Key_T, Qt::NoModifier, QStringLiteral("t"), QStringLiteral("Bet"),
         unchanged},
        {"a keypad digit", {}, Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"), QStringLiteral("5"),
         QSet<QUuid>{}},
        {"an accented letter", {}, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"), QStringLiteral("é"),
         unchanged},
        {"Down", {}, Qt::Key_Down, Qt::NoModifier, {}, std::nullopt, QSet<QUuid>{c.id}},
        {"End", {}, Qt::Key_End, Qt::NoModifier, {}, std::nullopt, QSet<QUuid>{d.id}},
        {"Ctrl+A", {}, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), std::nullopt,
         QSet<QUuid>{a.id, b.id, c.id, d.id}},
        {"Alt+B", {}, Qt::Key_B, Qt::AltModifier, QStringLiteral("b"), std::nullopt, unchanged},
        {"Shift+Space", {}, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "), std::nullopt, any},
        {"Escape", {}, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), std::nullopt, any},
        {"Tab", {}, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), std::nullopt, any},
    };
    for (const Case& typed : cases) {
        SCOPED_TRACE(typed.what);
        // Both the field and the filter are reset for each case, so no text is left over from the
        // last one.
        search->setText(typed.searchBefore);
        fixture.presentation->setFilter(InboxFilter{typed.searchBefore, InboxFilter::Scope::all});
        settle();
        select({b});
        list()->setFocus();
        settle();
        // Press and release are sent with the case's own text, as a real keyboard would send them.
        // Ctrl+A, for instance, arrives with the character 0x01.
        QTest::sendKeyEvent(QTest::Press, list(), static_cast<Qt::Key>(typed.key), typed.text, typed.modifiers);
        QTest::sendKeyEvent(QTest::Release, list(), static_cast<Qt::Key>(typed.key), typed.text, typed.modifiers);
        settle();
        if (typed.searchAfter) {
            EXPECT_EQ(QApplication::focusWidget(), search) << "the search field took the keyboard";
            EXPECT_EQ(search->text(), *typed.searchAfter);
            EXPECT_EQ(fixture.presentation->filter().text, *typed.searchAfter) << "the list searches";
        } else {
            EXPECT_NE(QApplication::focusWidget(), search);
            EXPECT_EQ(search->text(), typed.searchBefore);
            EXPECT_EQ(fixture.presentation->filter().text, typed.searchBefore);
        }
        if (typed.selectedAfter) {
            EXPECT_EQ(model().selectedItemIDs(), *typed.selectedAfter);
        }
        // No key in the list kept, moved or trashed a record.
        for (const ScreenshotItem& before : {a, b, c, d})
            EXPECT_EQ(findRecord(model(), before.id)->state, before.state) << "a key decided";
        EXPECT_FALSE(fixture.presentation->isPresentingModal());
    }

    // An input method's text goes the same way.
    search->clear();
    fixture.presentation->setFilter(InboxFilter{});
    settle();
    select({b});
    list()->setFocus();
    // A committed input-method string arrives with no key event at all and must still reach the
    // search.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("ß"));
    QApplication::sendEvent(list(), &composed);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(search->text(), QStringLiteral("ß"));
}

TEST_F(ContentViewTest, SpaceIsQuickLookOnlyForOneReachableRecord)
{
    fixture.open();
    select({a});
    list()->setFocus();
    press(list(), Qt::Key_Space);
    // Space with one reachable record selected shows that record's URL in the preview window.
    EXPECT_EQ(fixture.presentation->quickLookURL(), a.url);
    ASSERT_TRUE(window().quickLook());
    EXPECT_TRUE(window().quickLook()->isVisible());
    EXPECT_EQ(window().quickLook()->url(), a.url);
    // Space or Escape in the preview, or closing it, ends it.
    press(window().quickLook(), Qt::Key_Escape);
    EXPECT_EQ(fixture.presentation->quickLookURL(), std::nullopt);
    EXPECT_FALSE(window().quickLook()->isVisible());
    press(list(), Qt::Key_Space);
    // Space inside the preview ends it, just as Escape does.
    press(window().quickLook(), Qt::Key_Space);
    EXPECT_EQ(fixture.presentation->quickLookURL(), std::nullopt);

    select({a, b});
    press(list(), Qt::Key_Space);
    // Two records give no preview, and neither does one record that is unavailable.
    EXPECT_EQ(fixture.presentation->quickLookURL(), std::nullopt);
    model().setUnavailableItemIDs({a.id});
    select({a});
    press(list(), Qt::Key_Space);
    EXPECT_EQ(fixture.presentation->quickLookURL(), std::nullopt);
}

TEST_F(ContentViewTest, DeleteAndBackspaceAskForDeletion)
{
    fixture.open();
    // Delete with nothing selected opens no dialog.
    press(list(), Qt::Key_Delete);
    EXPECT_FALSE(window().deletionDialog());
    select({a});
    press(list(), Qt::Key_Delete);
    ASSERT_TRUE(window().deletionDialog());
    // With chosen removals not deleting at once, the question is a move to the Trash.
    EXPECT_EQ(window().deletionDialog()->text(), QStringLiteral("Move Screenshot to Trash?"));
    // Return cancels: the default button is Cancel.
    press(window().deletionDialog(), Qt::Key_Return);
    EXPECT_FALSE(fixture.presentation->deletionCandidate());
    EXPECT_FALSE(window().deletionDialog());

    select({a, b});
    list()->setFocus();
    // Backspace asks the same as Delete. Two records give the batch dialog.
    press(list(), Qt::Key_Backspace);
    ASSERT_TRUE(window().batchDialog());
    EXPECT_EQ(window().batchDialog()->text(), QStringLiteral("Move Screenshots to Trash?"));
    EXPECT_TRUE(window().batchDialog()->informativeText().startsWith(QStringLiteral("2 screenshots will be removed")));
    press(window().batchDialog(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.presentation->batchDeletion());
    // Focus goes back to where it was.
    EXPECT_EQ(QApplication::focusWidget(), list());
}

TEST_F(ContentViewTest, ConfirmationsShowNamesAsWrittenAndEndTheirRequest)
{
    // A name made of markup, to check that the dialog shows it as text and not as rich text.
    const ScreenshotItem markup = RecordBuilder().path(QStringLiteral("/s/<b>x<br>.png")).fileIdentity(known);
    model().setItems({markup});
    // With chosen removals deleting at once, the question is a deletion, which cannot be undone.
    model().setDeletesChosenImmediately(true);
    fixture.open();
    fixture.presentation->requestDeletion({markup}, DisposalReason::chosen);
    settle();
    QMessageBox* box = window().deletionDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete Screenshot?"));
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    // Plain text, so "<b>" and "<br>" appear as written rather than being rendered.
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(),
              QString::fromUtf8("“<b>x<br>.png” will be deleted from its folder and removed from Quillfern. This can’t be undone."));
    EXPECT_TRUE(box->isModal());
    auto* confirm = box->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("Delete"));
    // The destructive button is not the default, so Return never confirms it.
    EXPECT_NE(box->defaultButton(), confirm);
    // The destructive choice is drawn as everywhere else: in red.
    EXPECT_EQ(confirm->palette().color(QPalette::Active, QPalette::ButtonText),
              resolvedColor(destructiveRed, QApplication::palette()));
    testing::saveArtifact(box->grab().toImage(), QStringLiteral("inbox"), QStringLiteral("delete-confirmation"));
    // Set just before confirming, so the removal finds the record's own file at its path.
    fixture.harness.fileIdentity = &testing::ModelHarness::anyRegularFile;
    confirm->click();
    settle();
    EXPECT_FALSE(fixture.presentation->deletionCandidate());
    EXPECT_FALSE(window().deletionDialog());
    EXPECT_TRUE(model().items().empty()) << "confirming hands the record to the model";
    // Exactly one file operation, a removal, so confirming deleted rather than trashed.
    ASSERT_EQ(fixture.harness.fileOperations->calls.size(), 1u);
    EXPECT_EQ(fixture.harness.fileOperations->calls[0].kind, FakeFileOperations::Call::Kind::remove);

    // Delete Immediately reads "Delete" whatever the settings say.
    model().setDeletesChosenImmediately(false);
    // deleteImmediately gives the deletion question even with the setting turned off.
    fixture.presentation->requestDeletion({markup}, DisposalReason::deleteImmediately);
    settle();
    ASSERT_TRUE(window().deletionDialog());
    EXPECT_EQ(window().deletionDialog()->text(), QStringLiteral("Delete Screenshot?"));
}

TEST_F(ContentViewTest, AConfirmationSaysWhatConfirmingDoesWhenTheSettingChangesWhileItIsOpen)
{
    using Call = FakeFileOperations::Call;
    struct Case {
        const char* name;
        bool batch;
        bool deletesWhenAsked;
        const char* title;
        const char* button;
        // Which file operation confirming must cause. It follows the text shown, not the setting
        // at the moment of the click.
        Call::Kind outcome;
    };
    const Case cases[] = {
        {"one, turned to delete", false, false, "Delete Screenshot?", "Delete", Call::Kind::remove},
        {"one, turned to the Trash", false, true, "Move Screenshot to Trash?", "Move to Trash", Call::Kind::trash},
        {"several, turned to delete", true, false, "Delete Screenshots?", "Delete", Call::Kind::remove},
        {"several, turned to the Trash", true, true, "Move Screenshots to Trash?", "Move to Trash", Call::Kind::trash},
    };
    fixture.open();
    // The file step checks what is at each path before it acts.
    fixture.harness.fileIdentity = &testing::ModelHarness::anyRegularFile;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Re-set for each case, since a confirmed case removes the records it asked about.
        model().setItems({a, b, c});
        fixture.harness.fileOperations->calls.clear();
        model().setDeletesChosenImmediately(test.deletesWhenAsked);
        const std::vector<ScreenshotItem> asked = test.batch ? std::vector{a, b} : std::vector{a};
        fixture.presentation->requestDeletion(asked, DisposalReason::chosen);
        settle();
        QMessageBox* box = test.batch ? window().batchDialog() : window().deletionDialog();
        ASSERT_TRUE(box);

        // Settings is another window: the question stays open while the setting changes.
        model().setDeletesChosenImmediately(!test.deletesWhenAsked);
        settle();
        ASSERT_EQ(test.batch ? window().batchDialog() : window().deletionDialog(), box);
        EXPECT_EQ(box->text(), QString::fromUtf8(test.title));
        // Only the Trash version of the text speaks of recovering.
        EXPECT_EQ(box->informativeText().contains(QStringLiteral("recover")), test.outcome == Call::Kind::trash);
        auto* confirm = box->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->text(), QString::fromUtf8(test.button));

        // Turned back after the last draw: confirming does what the question says.
        model().setDeletesChosenImmediately(test.deletesWhenAsked);
        confirm->click();
        settle();
        // One call per record asked about, every one of the kind the question showed.
        ASSERT_EQ(fixture.harness.fileOperations->calls.size(), asked.size());
        for (const Call& call : fixture.harness.fileOperations->calls)
            EXPECT_EQ(call.kind, test.outcome);
    }
}

TEST_F(ContentViewTest, CtrlCIsCopyScreenshotOnceAndTextFieldsKeepTheirKeys)
{
    AmbiguityWatch watch;
    // Reset after the watch is installed, so only warnings from this test count.
    AmbiguityWatch::count = 0;
    // A file to copy: the record of Alpha on disk.
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("Alpha.png"));
    // A real file, so copying the screenshot has an image to put on the clipboard.
    QImage(8, 8, QImage::Format_RGB32).save(path, "PNG");
    ScreenshotItem onDisk = a;
    onDisk.url = QUrl::fromLocalFile(path);
    model().setItems({onDisk, b, c});
    fixture.open();
    select({onDisk});
    int copies = 0;
    int trashes = 0;
    // These counters show whether a key reached the action itself, apart from anything the widget
    // did with it.
    QObject::connect(window().commands()->action(Kind::copyScreenshot), &QAction::triggered, [&] { ++copies; });
    QObject::connect(window().commands()->action(Kind::moveToTrash), &QAction::triggered, [&] { ++trashes; });
    list()->setFocus();
    press(list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(AmbiguityWatch::count, 0);
    // The fake pasteboard records writes, so one item write shows the copy got through.
    ASSERT_EQ(fixture.pasteboard.writes.size(), 1u) << "the screenshot reached the clipboard";
    EXPECT_EQ(fixture.pasteboard.writes[0].kind, testing::RecordingPasteboard::Write::Kind::item);

    QLineEdit* search = window().sidebar()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("alpha words"));
    settle();
    search->selectAll();
    // In the search field Ctrl+C copies the selected text, and the Copy Screenshot action does not
    // fire.
    press(search, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha words"));
    search->end(false);
    // Ctrl+Backspace deletes the word before the cursor, leaving "alpha ", and Move to Trash is
    // not triggered.
    press(search, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(search->text(), QStringLiteral("alpha "));
    EXPECT_EQ(trashes, 0);
    EXPECT_FALSE(fixture.presentation->deletionCandidate());
    EXPECT_EQ(AmbiguityWatch::count, 0);
}

TEST_F(ContentViewTest, ShiftDeleteAndCtrlBackspaceFromTheList)
{
    // Offering Delete Immediately is what gives Shift+Delete its deletion.
    model().setShowsDeleteImmediately(true);
    fixture.open();
    select({b});
    list()->setFocus();
    press(list(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(fixture.presentation->deletionCandidate(), b);
    EXPECT_EQ(fixture.presentation->deletionReason(), DisposalReason::deleteImmediately);
    ASSERT_TRUE(window().deletionDialog());
    EXPECT_EQ(window().deletionDialog()->text(), QStringLiteral("Delete Screenshot?"));
    press(window().deletionDialog(), Qt::Key_Escape);
    // Ctrl+Backspace asks for an ordinary chosen removal, which here is a move to the Trash.
    press(list(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(fixture.presentation->deletionReason(), DisposalReason::chosen);
    ASSERT_TRUE(window().deletionDialog());
    EXPECT_EQ(window().deletionDialog()->text(), QStringLiteral("Move Screenshot to Trash?"));
}

TEST_F(ContentViewTest, FindFocusesTheSearchField)
{
    fixture.open();
    press(list(), Qt::Key_F, Qt::ControlModifier);
    // The presentation counts Find requests: the key was taken once.
    EXPECT_EQ(fixture.presentation->findRequest(), 1);
    EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->searchField());
}

TEST_F(ContentViewTest, RightClickOpensTheMenuForTheRowOrTheSelection)
{
    fixture.open();
    select({a, b});
    // QTest sends no context-menu event on a right click, so the press is followed by one sent by
    // hand at the same point.
    const auto rightClick = [&](QPoint at) {
        QTest::mousePress(list()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        settle();
    };
    rightClick(list()->visualRect(row(c)).center());
    // A right click on c, which is not selected, leaves the selection as it was, but the menu is
    // for c alone.
    EXPECT_EQ(model().selectedItemIDs(), (QSet<QUuid>{a.id, b.id}));
    ASSERT_TRUE(window().contextMenu());
    // The one row: Preview is for one record and enabled.
    const auto enabledTitle = [&](const QString& title) {
        for (QAction* action : window().contextMenu()->actions()) {
            if (action->text().section(u'\t', 0, 0) == title)
                return action->isEnabled();
        }
        return false;
    };
    EXPECT_TRUE(enabledTitle(QStringLiteral("Preview")));
    window().contextMenu()->close();
    settle();

    // A right click on a selected row gives a menu for the whole selection of two, where Preview,
    // being for one record, is disabled.
    rightClick(list()->visualRect(row(a)).center());
    ASSERT_TRUE(window().contextMenu());
    EXPECT_FALSE(enabledTitle(QStringLiteral("Preview")));
    EXPECT_TRUE(enabledTitle(QStringLiteral("Move to Trash")));
    window().contextMenu()->close();
    settle();

    // Empty space below the rows: no menu.
    rightClick(QPoint(10, list()->viewport()->height() - 5));
    EXPECT_FALSE(window().contextMenu());

    // The Menu key opens it for the selection.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(1, 1), list()->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(list(), &keyboard);
    settle();
    ASSERT_TRUE(window().contextMenu());
    EXPECT_TRUE(enabledTitle(QStringLiteral("Move to Trash")));
    EXPECT_FALSE(enabledTitle(QStringLiteral("Preview")));
    window().contextMenu()->close();
    settle();
    // Shift+F10 opens the menu too.
    press(list(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(window().contextMenu());
    window().contextMenu()->close();
}

TEST_F(ContentViewTest, RenameFromAnUnselectedRowsMenuSelectsItAndShowsTheField)
{
    fixture.open();
    select({a});
    // The menu is opened for b while only a is selected.
    window().openContextMenu({b.id}, QPoint(10, 10));
    settle();
    QAction* rename = nullptr;
    for (QAction* action : window().contextMenu()->actions()) {
        if (action->text() == QStringLiteral("Rename"))
            rename = action;
    }
    ASSERT_TRUE(rename);
    // Rename from that menu selects b and starts editing its name.
    rename->trigger();
    window().contextMenu()->close();
    settle();
    EXPECT_EQ(model().selectedItemIDs(), QSet<QUuid>{b.id});
    ASSERT_TRUE(window().detail()->detailView());
    ScreenshotNameEditor* editor = window().detail()->detailView()->nameEditor();
    EXPECT_TRUE(editor->isEditing());
    // The field holds the name without its extension.
    EXPECT_EQ(editor->field()->text(), QStringLiteral("Beta"));
    EXPECT_EQ(QApplication::focusWidget(), editor->field());
}

TEST_F(ContentViewTest, TheNameFieldCommitsOnceAndEndsOnEscapeFocusAndDeactivation)
{
    // The rename first looks for the record's own file at its path: in this made-up folder, every
    // path holds the one the records know.
    fixture.harness.fileIdentity = &testing::ModelHarness::anyRegularFile;
    fixture.open();
    ScreenshotNameEditor* editor = startRenaming(a);
    ASSERT_TRUE(editor->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), editor->field());
    int ended = 0;
    // Counts only changes that leave no session, that is, each end of a rename.
    QObject::connect(fixture.presentation.get(), &InboxPresentation::renameSessionChanged, [&] {
        if (!fixture.presentation->renameSession())
            ++ended;
    });
    // The whole name is selected at first; typing at its end adds to it.
    EXPECT_EQ(editor->field()->selectedText(), QStringLiteral("Alpha"));
    editor->field()->end(false);
    QTest::keyClicks(editor->field(), QStringLiteral("2"));
    // The presentation sees the typed text as it is typed.
    EXPECT_EQ(fixture.presentation->renameText(), QStringLiteral("Alpha2"));
    // Return commits, and the counter shows the session ended exactly once.
    press(editor->field(), Qt::Key_Return);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(editor->isEditing());

    QTest::mouseClick(editor->restingLabel(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(editor->isEditing());
    // Escape ends the rename with no commit.
    press(editor->field(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.presentation->isRenaming());

    QTest::mouseClick(editor->restingLabel(), Qt::LeftButton);
    settle();
    // Moving the focus away ends the rename too.
    list()->setFocus();
    settle();
    EXPECT_FALSE(fixture.presentation->isRenaming());

    QTest::mouseClick(editor->restingLabel(), Qt::LeftButton);
    settle();
    // The window losing activation ends the rename as well.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window(), &deactivate);
    settle();
    EXPECT_FALSE(fixture.presentation->isRenaming());

    // An unreachable record's name is not renamable, and the label can be selected instead.
    model().setUnavailableItemIDs({a.id});
    settle();
    // Looked up again, since the record becoming unavailable may rebuild the detail view.
    editor = window().detail()->detailView()->nameEditor();
    QTest::mouseClick(editor->restingLabel(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(fixture.presentation->isRenaming());
    // Instead of starting a rename, the click lets the label's text be selected.
    EXPECT_TRUE(editor->restingLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The file is renamed on a worker: the label shows the name typed at once, and the file's own name
// once the answer has come.
TEST_F(ContentViewTest, TheLabelShowsTheTypedNameWhileTheFileIsRenamed)
{
    fixture.harness.fileIdentity = &testing::ModelHarness::anyRegularFile;
    ScreenshotItem itsOwn = a;
    // The record's own identity is the one found at its path, so the rename goes ahead.
    itsOwn.fileIdentity = testing::ModelHarness::anyRegularFile(a.url);
    model().setItems({itsOwn, b, c});
    fixture.open();
    ScreenshotNameEditor* editor = startRenaming(a);
    ASSERT_TRUE(editor->isEditing());
    editor->field()->selectAll();
    QTest::keyClicks(editor->field(), QStringLiteral("Receipt"));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    // One pass of events shows the label's text but does not let the worker's answer come back.
    QApplication::processEvents();

    editor = window().detail()->detailView()->nameEditor();
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->restingLabel()->text(), QStringLiteral("Receipt"));
    // The model still has the old URL at this point.
    EXPECT_EQ(findRecord(model(), a.id)->url, a.url) << "the worker has not run yet";
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("rename-under-way"));

    // settle lets the worker's answer in, and the model now holds Receipt.png.
    settle();
    editor = window().detail()->detailView()->nameEditor();
    EXPECT_EQ(findRecord(model(), a.id)->url.fileName(), QStringLiteral("Receipt.png"));
    EXPECT_EQ(editor->restingLabel()->text(), QStringLiteral("Receipt"));
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("rename-landed"));
}

TEST_F(ContentViewTest, TheTextSheetCopiesAndClosesOnEscapeOrDone)
{
    fixture.open();
    select({a});
    // Extract Text for a record that has text opens the sheet with that text.
    window().toolbarAction("extractTextAction")->trigger();
    settle();
    RecognizedTextSheet* sheet = window().textSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->body(), RecognizedTextSheet::Body::text);
    EXPECT_TRUE(sheet->copyErrorLabel()->isHidden());

    // A clipboard that refuses the text: nothing is cleared, nothing is said to be copied, the
    // sheet says why.
    fixture.pasteboard.refuses = true;
    sheet->copyButton()->click();
    EXPECT_TRUE(fixture.pasteboard.writes.empty());
    EXPECT_EQ(fixture.pasteboard.clearCount, 0);
    EXPECT_FALSE(sheet->copyErrorLabel()->isHidden());
    // Plain text, so the error is shown exactly as written.
    EXPECT_EQ(sheet->copyErrorLabel()->textFormat(), Qt::PlainText);
    // No announcement of the copy was made while the copy failed.
    for (const auto& said : fixture.harness.announcer.announcements)
        EXPECT_NE(said.text, QStringLiteral("Text copied"));
    testing::saveArtifact(sheet->grab().toImage(), QStringLiteral("inbox"), QStringLiteral("text-sheet-clipboard-refused"));

    fixture.pasteboard.refuses = false;
    sheet->copyButton()->click();
    EXPECT_TRUE(sheet->copyErrorLabel()->isHidden());
    // The second click writes a's text once, announces it with high priority, and leaves the sheet
    // open.
    ASSERT_EQ(fixture.pasteboard.writes.size(), 1u);
    EXPECT_EQ(fixture.pasteboard.writes.front().text, QStringLiteral("alpha words"));
    ASSERT_FALSE(fixture.harness.announcer.announcements.isEmpty());
    EXPECT_EQ(fixture.harness.announcer.announcements.back().text, QStringLiteral("Text copied"));
    EXPECT_EQ(fixture.harness.announcer.announcements.back().priority, AnnouncementPriority::high);
    EXPECT_TRUE(sheet->isVisible());
    // Escape closes the sheet and clears the request for it.
    press(sheet, Qt::Key_Escape);
    EXPECT_FALSE(fixture.presentation->recognizedText());
    EXPECT_FALSE(window().textSheet());

    // A record with no text yet: the sheet waits, then shows what arrives.
    select({b});
    // The request is set on the presentation directly, with b marked as having its text extracted.
    fixture.presentation->setRecognizedText(InboxPresentation::RecognizedTextRequest{b.id});
    fixture.presentation->setExtractingTextIDs({b.id});
    settle();
    ASSERT_TRUE(window().textSheet());
    EXPECT_EQ(window().textSheet()->body(), RecognizedTextSheet::Body::reading);
    // Copy is disabled while the text is still being read.
    EXPECT_FALSE(window().textSheet()->copyButton()->isEnabled());
    ScreenshotItem read = b;
    // An empty recognized text, which together with extraction ending gives the no-text body.
    read.recognizedText = QString();
    model().setItems({a, read, c});
    fixture.presentation->setExtractingTextIDs({});
    settle();
    EXPECT_EQ(window().textSheet()->body(), RecognizedTextSheet::Body::noText);
    // Done closes the sheet and clears its request, just as Escape did.
    window().textSheet()->doneButton()->click();
    settle();
    EXPECT_FALSE(fixture.presentation->recognizedText());
}

TEST_F(ContentViewTest, MarkTemporaryFromTheSelectionPaneChangesOnlyThePendingReachableRecord)
{
    // No file identity, and marked unavailable below, so this record cannot be reached.
    const ScreenshotItem unreachable = RecordBuilder().path(QStringLiteral("/s/Delta.png"));
    model().setItems({a, c, unreachable});
    model().setUnavailableItemIDs({unreachable.id});
    fixture.open();
    select({a, c, unreachable});
    auto* button = window().findChild<QPushButton*>(QStringLiteral("markTemporaryButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->menu());
    ASSERT_FALSE(button->menu()->actions().isEmpty());
    // The first item of the button's menu is triggered. The expectations show that it marks the
    // selection as temporary.
    button->menu()->actions().first()->trigger();
    settle();
    const auto state = [&](const ScreenshotItem& item) { return model().items()[*model().indexOfItem(item.id)].state; };
    EXPECT_EQ(state(a), ScreenshotItem::State::temporary);
    EXPECT_EQ(state(c), ScreenshotItem::State::permanent) << "a Saved screenshot is never given an expiry";
    // The unreachable record keeps its pending state.
    EXPECT_EQ(state(unreachable), ScreenshotItem::State::pending);
}

TEST_F(ContentViewTest, DetailPaneForEachReach)
{
    fixture.open();
    struct Case {
        const char* name;
        bool unavailable;
        bool evicted;
        bool downloadRow;
        bool placeholder;
        bool nameEditable;
        bool keepAndMove;
        bool imageActions;
        bool share;
        // On its way to the Trash: read and sent, never decided on, cut from or thrown away twice.
        bool leaving = false;
    };
    // Not downloaded keeps the record decidable and renamable, but Extract Text, Crop and Extract
    // Window are off. Unavailable gives the placeholder instead of the preview and turns
    // everything off, which hides the download row. On its way to the Trash, only the trash button
    // and the actions that change the image go off.
    const Case cases[] = {
        {"reachable", false, false, false, false, true, true, true, true},
        {"not downloaded", false, true, true, false, true, true, false, true},
        {"unreachable", true, false, false, true, false, false, false, false},
        {"unreachable and not downloaded", true, true, false, true, false, false, false, false},
        {"on its way to the Trash", false, false, false, false, false, false, true, true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Starts from the model's current records, so only b's pending disposal changes from row
        // to row.
        std::vector<ScreenshotItem> records = model().items();
        for (ScreenshotItem& record : records) {
            if (record.id == b.id)
                record.pendingDisposal = row.leaving ? std::optional(ScreenshotItem::Disposal::trash) : std::nullopt;
        }
        model().setItems(std::move(records));
        // Both sets are re-set for each row, so nothing from the previous row carries over.
        model().setUnavailableItemIDs(row.unavailable ? QSet<QUuid>{b.id} : QSet<QUuid>{});
        model().setEvictedItemIDs(row.evicted ? QSet<QUuid>{b.id} : QSet<QUuid>{});
        select({b});
        ScreenshotDetailView* detail = window().detail()->detailView();
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->downloadRow()->isVisible(), row.downloadRow);
        EXPECT_EQ(detail->unavailablePlaceholder()->isVisible(), row.placeholder);
        EXPECT_EQ(detail->preview()->isVisible(), !row.placeholder);
        EXPECT_EQ(detail->keepButton()->isEnabled(), row.keepAndMove);
        EXPECT_EQ(detail->moveButton()->isEnabled(), row.keepAndMove);
        EXPECT_EQ(detail->trashButton()->isEnabled(), !row.leaving);
        EXPECT_EQ(window().toolbarAction("extractTextAction")->isEnabled(), row.imageActions);
        EXPECT_EQ(window().toolbarAction("cropAction")->isEnabled(), row.imageActions && !row.leaving);
        EXPECT_EQ(window().toolbarAction("extractWindowAction")->isEnabled(), row.imageActions && !row.leaving);
        EXPECT_EQ(window().toolbarAction("shareAction")->isEnabled(), row.share);
        // Dragging the preview out is offered unless the record is unavailable.
        EXPECT_EQ(detail->previewTransfer().has_value(), !row.unavailable);
        QTest::mouseClick(detail->nameEditor()->restingLabel(), Qt::LeftButton);
        settle();
        EXPECT_EQ(fixture.presentation->isRenaming(), row.nameEditable);
        // Any rename the click started is ended, so the next row starts with none.
        fixture.presentation->setRenameSession(std::nullopt);
        settle();
    }
}

// Return presses the button that has the focus, toolbar buttons too, and the default button's frame
// is worn by one button at a time: the focused one, else Keep.
TEST_F(ContentViewTest, ReturnPressesTheFocusedButtonAndTheDefaultFrameFollowsTheFocus)
{
    fixture.open();
    // b is put in the prompt queue, so the Keep button is shown.
    model().setPromptQueue({b.id});
    select({b});
    ScreenshotDetailView* detail = window().detail()->detailView();
    QPushButton* keep = detail->keepButton();
    QPushButton* move = detail->moveButton();
    QPushButton* trash = detail->trashButton();
    // Collects every push button in the window that draws itself as the default, so a check also
    // fails when two wear the frame.
    const auto wearers = [&] {
        QList<QPushButton*> wearing;
        for (QPushButton* button : window().findChildren<QPushButton*>()) {
            if (button->isDefault())
                wearing << button;
        }
        return wearing;
    };
    using Buttons = QList<QPushButton*>;

    list()->setFocus();
    settle();
    EXPECT_EQ(wearers(), Buttons{keep}) << "no button focused: Keep wears it";
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("default-frame-resting"));

    move->setFocus();
    settle();
    EXPECT_EQ(wearers(), Buttons{move});
    testing::saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), QStringLiteral("default-frame-on-focus"));

    trash->setFocus();
    settle();
    EXPECT_EQ(wearers(), Buttons{trash});
    // Return presses the focused Move to Trash, which asks to remove b and leaves its state alone.
    press(trash, Qt::Key_Return);
    EXPECT_EQ(fixture.presentation->deletionCandidate(), b) << "Return pressed Move to Trash, not Keep";
    EXPECT_EQ(findRecord(model(), b.id)->state, b.state);
    press(window().deletionDialog(), Qt::Key_Escape);

    // The toolbar's buttons are Tab stops, and Return presses them as well.
    QToolBar* toolbar = window().findChild<QToolBar*>(QStringLiteral("inboxToolbar"));
    QWidget* crop = toolbar->widgetForAction(window().toolbarAction("cropAction"));
    ASSERT_TRUE(crop);
    // The toolbar's buttons take the focus from Tab.
    EXPECT_EQ(crop->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    crop->setFocus();
    settle();
    EXPECT_EQ(wearers(), Buttons{}) << "a tool button wears no push button's frame";
    // Enter on the focused crop button opens the editor for b. Escape then closes the editor.
    press(crop, Qt::Key_Enter);
    ASSERT_TRUE(fixture.presentation->editor());
    EXPECT_EQ(fixture.presentation->editor()->item.id, b.id);
    auto* editor = window().findChild<ImageEditorView*>();
    ASSERT_TRUE(editor);
    press(editor, Qt::Key_Escape);
}

// With a pending record shown, Keep wears the default frame while the list has the focus, and
// Return there keeps the record. In the search field Return ends the search: Keep wears no frame
// there, and Return, once or twice, leaves the keyboard in the field and decides nothing. The
// rename field keeps its Return to itself.
TEST_F(ContentViewTest, ReturnInTheListPressesTheButtonThatWearsTheFrameAndInTheSearchFieldDecidesNothing)
{
    const ScreenshotItem d = RecordBuilder().path(QStringLiteral("/s/Delta.png")).fileIdentity(known);
    model().setItems({a, b, c, d});
    fixture.open();
    select({b});
    QPushButton* keep = window().detail()->detailView()->keepButton();
    list()->setFocus();
    settle();
    // With the list focused, Keep wears the default frame, so Return there presses it.
    ASSERT_TRUE(keep->isDefault()) << "Keep wears the frame";
    press(list(), Qt::Key_Return);
    // Return in the list kept b: it is now permanent.
    EXPECT_EQ(findRecord(model(), b.id)->state, ScreenshotItem::State::permanent) << "Return kept it";

    select({d});
    QLineEdit* search = window().sidebar()->searchField();
    search->setFocus();
    settle();
    // With the focus in the search field, no button wears the frame.
    EXPECT_FALSE(window().detail()->detailView()->keepButton()->isDefault()) << "no frame promises the search's Return";
    press(search, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), search) << "the keyboard stays in the search field";
    press(search, Qt::Key_Return);
    EXPECT_EQ(findRecord(model(), d.id)->state, d.state) << "Return in the search field decided nothing";
    EXPECT_EQ(QApplication::focusWidget(), search) << "a second Return stays there too";

    // The rename field takes its Return: the name is committed, nothing is decided.
    ScreenshotNameEditor* editor = startRenaming(a);
    ASSERT_TRUE(editor->isEditing());
    // Return in the rename field commits the name and leaves a's state alone.
    press(editor->field(), Qt::Key_Return);
    EXPECT_EQ(findRecord(model(), a.id)->state, a.state);
}

TEST_F(ContentViewTest, DetailButtonsAndTheDownloadRow)
{
    fixture.open();
    // Evicted, so b's detail shows the download row with its Show in Finder button.
    model().setEvictedItemIDs({b.id});
    select({b});
    ScreenshotDetailView* detail = window().detail()->detailView();
    detail->downloadRow()->findChild<QPushButton*>(QStringLiteral("showInFinderButton"))->click();
    ASSERT_EQ(fixture.revealed.size(), 1);
    // One reveal request, for b's URL alone.
    EXPECT_EQ(fixture.revealed.front(), QList<QUrl>{b.url});
    EXPECT_EQ(detail->downloadRow()->shown().button, DownloadStatusRow::Button::none);

    // The detail's trash button asks for a chosen removal of b.
    detail->trashButton()->click();
    settle();
    EXPECT_EQ(fixture.presentation->deletionCandidate(), b);
    EXPECT_EQ(fixture.presentation->deletionReason(), DisposalReason::chosen);
    press(window().deletionDialog(), Qt::Key_Escape);

    // Keep: Saved at once, out of the popup, saved; the button goes.
    model().setPromptQueue({b.id});
    settle();
    window().detail()->detailView()->keepButton()->click();
    settle();
    EXPECT_EQ(findRecord(model(), b.id)->state, ScreenshotItem::State::permanent);
    // Keep saves b, takes it out of the prompt queue, and hides its own button.
    EXPECT_TRUE(model().promptQueue().empty());
    EXPECT_FALSE(window().detail()->detailView()->keepButton()->isVisible());

    // Crop… opens the editor over the window with the record held; Escape cancels, which ends the
    // request and lets the record go.
    model().setEvictedItemIDs({});
    settle();
    window().toolbarAction("cropAction")->trigger();
    settle();
    ASSERT_TRUE(fixture.presentation->editor());
    EXPECT_EQ(fixture.presentation->editor()->item.id, b.id);
    EXPECT_TRUE(fixture.presentation->isPresentingModal());
    // While the editor is open the record is held in protectedItems. Escape cancels and releases
    // it.
    EXPECT_TRUE(model().protectedItems().contains(b.id));
    auto* editor = window().findChild<ImageEditorView*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    press(editor, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(fixture.presentation->editor());
    EXPECT_FALSE(fixture.presentation->isPresentingModal());
    EXPECT_FALSE(model().protectedItems().contains(b.id));
}

TEST_F(ContentViewTest, TheInboxErrorIsShownAsWrittenAndClearedWhenClosed)
{
    fixture.open();
    // An empty title and a message made of markup, to check that the alert shows it exactly as
    // written.
    model().setInboxError(ScopedError::make(QString(), QStringLiteral("<b>Something</b> failed.")));
    settle();
    ASSERT_TRUE(window().errorAlert());
    EXPECT_EQ(window().errorAlert()->text(), QString());
    auto* informative = window().errorAlert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("<b>Something</b> failed."));
    // Return closes the alert and clears the model's error.
    press(window().errorAlert(), Qt::Key_Return);
    EXPECT_FALSE(model().inboxError());
    EXPECT_FALSE(window().errorAlert());
}

TEST_F(ContentViewTest, ShowingTheWindowAndActivationReconcileTheRecords)
{
    fixture.harness.start();
    // a's file is missing before the window opens, so showing the window reconciles it as
    // unavailable.
    fixture.harness.missingFiles.insert(a.url);
    fixture.open();
    EXPECT_TRUE(model().unavailableItemIDs().contains(a.id));
    fixture.harness.missingFiles.insert(b.url);
    // An activation of the application reconciles again, so b, missing since, becomes unavailable.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_TRUE(model().unavailableItemIDs().contains(b.id));
}

TEST_F(ContentViewTest, NothingOverlapsAtTheSmallestSize)
{
    // A long name, an expiry and a capture kind fill as many of the detail pane's parts as
    // possible at once.
    const ScreenshotItem long_ = RecordBuilder()
                                     .path(QStringLiteral("/s/A screenshot with a rather long name that goes on and on.png"))
                                     .state(ScreenshotItem::State::temporary)
                                     .expiresAt(Date{787399500.0})
                                     .captureKind(CaptureKind::selection);
    model().setItems({long_});
    // Opened at the window's minimum size, 720×460.
    fixture.open(QSize(720, 460));
    select({long_});
    ScreenshotDetailView* detail = window().detail()->detailView();
    ASSERT_TRUE(detail);
    settle();
    // The visible direct parts of the pane, top to bottom, don't overlap.
    QList<QRect> parts;
    // Direct children only, so each of the pane's parts counts once, however much it nests.
    for (QWidget* child : detail->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            parts.append(child->geometry());
    }
    for (int i = 0; i < parts.size(); ++i) {
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " and " << j;
    }
    // The buttons of the action row don't overlap either.
    QList<QRect> buttons;
    for (QPushButton* button : detail->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->parentWidget()->objectName() == QLatin1String("detailActions"))
            buttons.append(button->geometry());
    }
    // Exactly three buttons are visible in the action row at this size.
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < buttons.size(); ++i) {
        for (int j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(buttons[i].intersects(buttons[j]));
    }
    // The two panes fit within the window's width.
    EXPECT_LE(window().detail()->width() + window().sidebar()->width(), 720);
}

// A change of every record under the same filter repaints the rows in sight, though the list is
// not laid out again; and a long list, laid out in batches, reaches its last row. What the screen
// shows is read back from the window's surface, not painted anew for the test.
TEST_F(ContentViewTest, AChangeOfEveryRecordIsShownAndALongListReachesItsEnd)
{
    std::vector<ScreenshotItem> records = openWithManyRecords();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Grabs the window's pixels from the screen, as shown, without asking the widget to paint
    // again.
    const auto shown = [&] { return screen->grabWindow(window().winId()).toImage(); };
    const QImage before = shown();

    // Every record keeps its id and gets a new path, "Shot" becoming "Renamed".
    for (ScreenshotItem& record : records)
        record.url = QUrl::fromLocalFile(record.url.toLocalFile().replace(QLatin1String("Shot"), QLatin1String("Renamed")));
    model().setItems(records);
    settle();
    const QImage after = shown();
    testing::saveArtifact(after, QStringLiteral("inbox"), QStringLiteral("every-record-renamed"));
    EXPECT_NE(after, before) << "the new names reached the screen";

    // After scrolling to the bottom, the last of the 3000 rows is in view with its new name.
    list()->scrollToBottom();
    settle();
    const QModelIndex last = window().listModel()->index(static_cast<int>(records.size()) - 1);
    EXPECT_TRUE(list()->viewport()->rect().intersects(list()->visualRect(last)));
    EXPECT_EQ(last.data(Qt::DisplayRole).toString(), QStringLiteral("Renamed 2999"));
}

// Records changed in place out of sight (a start's reconciliation, a slice a turn) paint nothing;
// changed in sight, they reach the screen.
TEST_F(ContentViewTest, RecordsChangedInPlacePaintOnlyWhenInSight)
{
    openWithManyRecords();
    // Counts paint events reaching the list's viewport and never stops one.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    list()->viewport()->installEventFilter(&count);
    // Replaces records one at a time with setItem, then settles once for the whole range.
    const auto rename = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            ScreenshotItem record = model().items()[std::size_t(i)];
            record.url = QUrl::fromLocalFile(QStringLiteral("/s/Renamed %1.png").arg(i));
            model().setItem(std::size_t(i), record);
        }
        settle();
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    const auto shown = [&] { return screen->grabWindow(window().winId()).toImage(); };

    // Rows 2000 to 2199 lie far below the rows in view, so no paint may follow.
    rename(2000, 2199);
    EXPECT_EQ(count.paints, 0) << "no row in sight changed";

    const QImage before = shown();
    // Rows 0 to 199 include the rows in view, so the viewport paints and the grab changes.
    rename(0, 199);
    EXPECT_GT(count.paints, 0);
    const QImage after = shown();
    testing::saveArtifact(after, QStringLiteral("inbox"), QStringLiteral("rows-in-sight-renamed"));
    EXPECT_NE(after, before) << "the new names reached the screen";
    EXPECT_EQ(window().listModel()->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Renamed 0"));
}

} // namespace
} // namespace quillfern
