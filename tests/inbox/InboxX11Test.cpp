// The Inbox on a real X server, with openbox: the test starts its own Xvfb and runs this test
// program again on it under Qt's xcb platform; the child shows the Inbox on the harness's model,
// and a second client on its own connection plays the person, typing and clicking through XTest.
// Time in the model stays virtual; only X events and what they bring the program are waited for.

#include "inbox/ContentView.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxListView.h"
#include "inbox/InboxSidebar.h"
#include "platform/HeldKeys.h"
#include "support/Artifacts.h"
#include "support/ChildTestRun.h"
#include "support/InboxWindowFixture.h"
#include "support/KeysSeen.h"
#include "support/RecordBuilder.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

const char* const kRole = "QF_INBOX_X11_ROLE";

// The Inbox of the child, open and focused by the window manager, with the person beside it.
class LiveInbox {
public:
    explicit LiveInbox(std::vector<ScreenshotItem> records)
        : person(qgetenv("DISPLAY"))
    {
        fixture.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/s")));
        fixture.model().setItems(std::move(records));
        fixture.open(QSize(760, 520));
        // What the window shows changes as the model's turns run: each wakes the person's wait.
        QObject::connect(&fixture.model(), &AppModel::itemsChanged, &person, [this] { emit person.eventsArrived(); });
        QObject::connect(qApp, &QApplication::focusChanged, &person, [this] { emit person.eventsArrived(); });
        QObject::connect(&fixture.model(), &AppModel::selectedItemIDsChanged, &person,
                         [this] { emit person.eventsArrived(); });
        list()->viewport()->installEventFilter(&pointerWatch);
    }

    ContentView& window() { return *fixture.window; }
    InboxListView* list() { return window().sidebar()->list(); }
    QLineEdit* search() { return window().sidebar()->searchField(); }
    // Focused by the window manager, and where the X server has it. The fixture activates the
    // window itself, so Qt takes it for active at once; keys typed before the window manager has
    // given it the server's focus are lost. The window manager places the window after it maps,
    // and a point taken from the window before Qt hears of the move misses what it aims at.
    bool active()
    {
        fixture.settle();
        return window().isActiveWindow() && person.keysReach(window().windowHandle())
            && person.geometry(xcb_window_t(window().winId())).topLeft() == window().mapToGlobal(QPoint(0, 0));
    }
    ScreenshotItem::State stateOf(const QUuid& id)
    {
        for (const ScreenshotItem& item : fixture.model().items())
            if (item.id == id)
                return item.state;
        return ScreenshotItem::State::permanent;
    }
    // Types `keys` and waits until the program has had all of them: a key the person types after
    // them has reached it, so whatever they did is done.
    void type(const std::vector<xcb_keysym_t>& keys)
    {
        KeysSeen sentinel(Qt::Key_F12, person);
        for (const xcb_keysym_t key : keys)
            person.typeChord({}, key);
        person.typeChord({}, XKB_KEY_F12);
        EXPECT_TRUE(person.waitUntil([&] { return sentinel.releases() > 0; }));
        fixture.settle();
    }
    void picture(const QString& name)
    {
        QApplication::processEvents();
        saveArtifact(window().grab().toImage(), QStringLiteral("inbox"), name);
    }
    // The centre of a row, on the screen.
    QPoint rowOnScreen(int row)
    {
        return list()->viewport()->mapToGlobal(list()->visualRect(window().listModel()->index(row)).center());
    }
    QUuid idAt(QPoint global)
    {
        return list()->indexAt(list()->viewport()->mapFromGlobal(global)).data(InboxListModel::IDRole).toUuid();
    }
    bool pointerInList()
    {
        QApplication::processEvents();
        return list()->viewport()->underMouse();
    }
    // Rests the pointer on a row and returns where. The window manager may still place the window
    // after it shows (late on a busy machine), so the pointer follows the row until the list has it.
    QPoint restOn(int row)
    {
        QPoint pointer;
        EXPECT_TRUE(person.waitUntil([&] {
            if (pointerInList() && pointer == rowOnScreen(row))
                return true;
            if (pointer != rowOnScreen(row)) {
                pointer = rowOnScreen(row);
                person.movePointer(pointer);
            }
            return false;
        })) << "the pointer never rested on row " << row;
        return pointer;
    }
    // Clicks a row and waits until the list has the keyboard with that row alone selected.
    void clickRow(int row)
    {
        const QUuid id = window().listModel()->index(row).data(InboxListModel::IDRole).toUuid();
        person.click(restOn(row));
        EXPECT_TRUE(person.waitUntil([&] {
            fixture.settle();
            return QApplication::focusWidget() == list() && fixture.model().selectedItemIDs() == QSet<QUuid>{id};
        })) << "a click on row " << row << " did not select it";
    }

    // Wakes the person's wait when the pointer comes into the list or leaves it.
    class PointerWatch final : public QObject {
    public:
        explicit PointerWatch(X11TestClient& person) : person_(person) {}

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
                emit person_.eventsArrived();
            return false;
        }

    private:
        X11TestClient& person_;
    };

    InboxWindowFixture fixture;
    X11TestClient person;
    PointerWatch pointerWatch{person};
};

std::vector<ScreenshotItem> records(int count, ScreenshotItem::State state = ScreenshotItem::State::pending)
{
    std::vector<ScreenshotItem> made;
    for (int n = 0; n < count; ++n)
        made.push_back(RecordBuilder()
                           .id(RecordBuilder::uuid(n + 1))
                           .path(QStringLiteral("/s/Shot %1.png").arg(n))
                           .fileIdentity(*ModelHarness::anyRegularFile(QUrl()))
                           .state(state));
    return made;
}

// A search typed and ended with Return, as one does, and Return again, by reflex or a key that
// bounced: the keyboard stays in the field and neither decides anything, for one selected pending
// screenshot or several.
TEST(InboxX11Child, ReturnInTheSearchFieldDecidesNothing)
{
    if (qgetenv(kRole) != "search-return")
        GTEST_SKIP() << "helper of the live Inbox test";
    const std::vector<ScreenshotItem> shots = records(4);
    LiveInbox inbox(shots);
    ASSERT_TRUE(inbox.person.isConnected());
    ASSERT_TRUE(inbox.person.waitUntil([&] { return inbox.active(); })) << "the window manager focuses the Inbox";

    struct Case {
        const char* what;
        QSet<QUuid> selected;
    };
    const Case cases[] = {
        {"one selected", {shots[1].id}},
        {"two selected", {shots[1].id, shots[2].id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inbox.fixture.presentation->setFilter(InboxFilter{});
        inbox.fixture.model().setSelectedItemIDs(c.selected);
        inbox.list()->setFocus(Qt::OtherFocusReason);
        inbox.fixture.settle();
        ASSERT_EQ(QApplication::focusWidget(), inbox.list());
        inbox.person.click(inbox.search()->mapToGlobal(inbox.search()->rect().center()));
        ASSERT_TRUE(inbox.person.waitUntil([&] { return QApplication::focusWidget() == inbox.search(); }));
        inbox.type({XKB_KEY_s, XKB_KEY_h, XKB_KEY_o, XKB_KEY_t});
        EXPECT_EQ(inbox.search()->text(), QStringLiteral("shot"));
        inbox.picture(QStringLiteral("x11-search-typed"));
        inbox.type({XKB_KEY_Return});
        EXPECT_EQ(QApplication::focusWidget(), inbox.search()) << "the keyboard left the search field";
        inbox.type({XKB_KEY_Return});
        for (const QUuid& id : c.selected)
            EXPECT_EQ(inbox.stateOf(id), ScreenshotItem::State::pending) << "Return in the search field decided";
        EXPECT_EQ(QApplication::focusWidget(), inbox.search()) << "the keyboard stays in the search field";
        EXPECT_EQ(inbox.search()->text(), QStringLiteral("shot")) << "the search stays";
        EXPECT_EQ(inbox.fixture.model().selectedItemIDs(), c.selected);
        inbox.picture(QStringLiteral("x11-search-returned-twice"));
    }
}

// The person clicks a row, then types a word meant as a search, as in a file manager, and presses
// Return: the word goes to the search field (after what it held), the selection stays on the row
// clicked, and Return there decides nothing. Return in the list decides the rows chosen with the
// pointer and the arrow keys, and only those.
TEST(InboxX11Child, TypingInTheListSearchesAndReturnDecidesOnlyTheChosenRows)
{
    if (qgetenv(kRole) != "typed-search")
        GTEST_SKIP() << "helper of the live Inbox test";
    const std::vector<ScreenshotItem> shots = records(4);
    LiveInbox inbox(shots);
    ASSERT_TRUE(inbox.person.isConnected());
    ASSERT_TRUE(inbox.person.waitUntil([&] { return inbox.active(); })) << "the window manager focuses the Inbox";
    const auto pending = [&](std::initializer_list<int> rows) {
        for (const int row : rows)
            EXPECT_EQ(inbox.stateOf(shots[std::size_t(row)].id), ScreenshotItem::State::pending)
                << "Shot " << row << " was decided";
    };

    struct Case {
        const char* what;
        QString searchBefore;
        std::vector<xcb_keysym_t> keys;
        QString searchAfter;
    };
    // Every row's name starts with "Shot": a jump to the next row starting with the letter typed
    // would have moved the selection to another screenshot.
    const Case cases[] = {
        {"a word into an empty search", QString(), {XKB_KEY_s, XKB_KEY_h, XKB_KEY_o, XKB_KEY_t}, QStringLiteral("shot")},
        {"letters after a search", QStringLiteral("Sh"), {XKB_KEY_o, XKB_KEY_t}, QStringLiteral("Shot")},
        {"a digit", QString(), {XKB_KEY_1}, QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inbox.search()->setText(c.searchBefore);
        inbox.fixture.presentation->setFilter(InboxFilter{c.searchBefore, InboxFilter::Scope::all});
        inbox.fixture.settle();
        inbox.clickRow(1);
        inbox.type(c.keys);
        EXPECT_EQ(QApplication::focusWidget(), inbox.search()) << "the search field took the keyboard";
        EXPECT_EQ(inbox.search()->text(), c.searchAfter);
        EXPECT_EQ(inbox.fixture.presentation->filter().text, c.searchAfter) << "the list searches";
        EXPECT_EQ(inbox.fixture.model().selectedItemIDs(), QSet<QUuid>{shots[1].id}) << "the selection moved";
        inbox.picture(QStringLiteral("x11-typed-in-the-list"));
        inbox.type({XKB_KEY_Return});
        pending({0, 1, 2, 3});
    }

    // The pointer chose the second row, the arrow key the third: Return keeps the third alone.
    inbox.search()->clear();
    inbox.fixture.presentation->setFilter(InboxFilter{});
    inbox.fixture.settle();
    inbox.clickRow(1);
    inbox.type({XKB_KEY_Down});
    EXPECT_EQ(inbox.fixture.model().selectedItemIDs(), QSet<QUuid>{shots[2].id});
    inbox.type({XKB_KEY_Return});
    EXPECT_EQ(inbox.stateOf(shots[2].id), ScreenshotItem::State::permanent) << "Return in the list kept nothing";
    pending({0, 1, 3});
    inbox.picture(QStringLiteral("x11-return-in-the-list"));
}

// Screenshots arrive and leave while the pointer rests on a row: the row stays under it, so the
// click that follows selects it, not its neighbour. At the list's top with the pointer elsewhere,
// a new screenshot comes into sight at the top. A search that finds nothing leaves the search
// field where it was.
TEST(InboxX11Child, NothingMovesUnderThePointer)
{
    if (qgetenv(kRole) != "rows-stay")
        GTEST_SKIP() << "helper of the live Inbox test";
    std::vector<ScreenshotItem> shots = records(40);
    LiveInbox inbox(shots);
    ASSERT_TRUE(inbox.person.isConnected());
    ASSERT_TRUE(inbox.person.waitUntil([&] { return inbox.active(); }));
    AppModel& model = inbox.fixture.model();
    InboxListView* list = inbox.list();
    const auto underMouse = [&] { return inbox.pointerInList(); };

    // The pointer rests on the fourth row.
    const QPoint pointer = inbox.restOn(3);
    const QUuid resting = inbox.idAt(pointer);
    ASSERT_EQ(resting, shots[3].id);
    inbox.picture(QStringLiteral("x11-rows-before"));

    int arrivals = 0;
    const auto arrive = [&] {
        ++arrivals;
        ScreenshotItem item = RecordBuilder()
                                  .id(RecordBuilder::uuid(1000 + arrivals))
                                  .path(QStringLiteral("/s/New %1.png").arg(arrivals))
                                  .fileIdentity(*ModelHarness::anyRegularFile(QUrl()));
        model.insertItem(0, item);
        inbox.fixture.settle();
        QApplication::processEvents();
        return item;
    };
    arrive();
    EXPECT_EQ(inbox.idAt(pointer), resting) << "an arrival slid the rows down";
    inbox.picture(QStringLiteral("x11-rows-after-arrival"));
    arrive();
    arrive();
    EXPECT_EQ(inbox.idAt(pointer), resting) << "three arrivals";
    model.removeRecords({shots[1].id, shots[2].id});
    inbox.fixture.settle();
    QApplication::processEvents();
    EXPECT_EQ(inbox.idAt(pointer), resting) << "a removal slid the rows up";
    model.removeRecords({resting});
    inbox.fixture.settle();
    QApplication::processEvents();
    EXPECT_EQ(inbox.idAt(pointer), shots[4].id) << "the row under the pointer left: its neighbour below stays";
    inbox.picture(QStringLiteral("x11-rows-after-removal"));

    // The click lands on what the person sees there.
    inbox.person.click(pointer);
    ASSERT_TRUE(inbox.person.waitUntil([&] {
        inbox.fixture.settle();
        return !model.selectedItemIDs().isEmpty();
    }));
    EXPECT_EQ(model.selectedItemIDs(), QSet<QUuid>{shots[4].id});

    // At the top, with the pointer away from the list, the new screenshot shows at the top.
    list->verticalScrollBar()->setValue(0);
    const QRect frame = inbox.window().frameGeometry();
    inbox.person.movePointer(QPoint(frame.right() + 20, frame.bottom() + 20));
    ASSERT_TRUE(inbox.person.waitUntil([&] { return !underMouse(); }));
    const ScreenshotItem newest = arrive();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(inbox.idAt(inbox.rowOnScreen(0)), newest.id) << "the newest in sight";

    // A search that finds nothing: "No Results", the field where it was.
    const QPoint fieldBefore = inbox.search()->mapToGlobal(QPoint(0, 0));
    inbox.person.click(inbox.search()->mapToGlobal(inbox.search()->rect().center()));
    ASSERT_TRUE(inbox.person.waitUntil([&] { return QApplication::focusWidget() == inbox.search(); }));
    inbox.type({XKB_KEY_z, XKB_KEY_q, XKB_KEY_x});
    ASSERT_TRUE(inbox.fixture.presentation->filter().text == QStringLiteral("zqx"));
    ASSERT_TRUE(inbox.window().listModel()->visibleIDs().empty());
    EXPECT_EQ(inbox.search()->mapToGlobal(QPoint(0, 0)), fieldBefore) << "the search field moved";
    inbox.picture(QStringLiteral("x11-no-results"));
}

// The same where the list cannot scroll so far: a list that fits the window (a new person's
// Inbox, a short search or filter), a long list at its top and one at its end. The pointer rests
// on the third row in sight; a screenshot arrives, a row above it leaves, one above it is kept and
// leaves the Pending filter, and the last row leaves: the row under the pointer stays, and a click
// there selects it. Once the pointer leaves, the rows go back to where the list puts them: the
// newest at the top, or a list at its end without a gap below its last row.
TEST(InboxX11Child, NothingMovesUnderThePointerWhereTheListCannotScroll)
{
    if (qgetenv(kRole) != "rows-stay-short")
        GTEST_SKIP() << "helper of the live Inbox test";
    struct Case {
        const char* what;
        int records;
        bool atEnd;
        const char* picture;
    };
    const Case cases[] = {
        {"a list that fits", 5, false, "fits"},
        {"a long list at its top", 40, false, "long"},
        {"a long list at its end", 40, true, "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ScreenshotItem> shots = records(c.records);
        LiveInbox inbox(shots);
        ASSERT_TRUE(inbox.person.isConnected());
        ASSERT_TRUE(inbox.person.waitUntil([&] { return inbox.active(); }));
        AppModel& model = inbox.fixture.model();
        InboxListView* list = inbox.list();
        inbox.fixture.presentation->setFilter(InboxFilter{QString(), InboxFilter::Scope::pending});
        inbox.fixture.settle();
        QScrollBar* bar = list->verticalScrollBar();
        if (c.atEnd) {
            bar->setValue(bar->maximum());
            inbox.fixture.settle();
        }
        ASSERT_EQ(bar->value(), c.atEnd ? bar->maximum() : 0);
        const int firstInSight = list->indexAt(QPoint(1, 0)).row();
        const QPoint pointer = inbox.restOn(firstInSight + 2);
        const QUuid resting = inbox.idAt(pointer);
        ASSERT_EQ(resting, shots[std::size_t(firstInSight) + 2].id);
        const QString name = QLatin1String(c.picture);
        inbox.picture(QStringLiteral("x11-rows-%1-before").arg(name));
        const auto settled = [&] {
            inbox.fixture.settle();
            QApplication::processEvents();
        };

        const ScreenshotItem arrival = RecordBuilder()
                                           .id(RecordBuilder::uuid(1000))
                                           .path(QStringLiteral("/s/New.png"))
                                           .fileIdentity(*ModelHarness::anyRegularFile(QUrl()));
        model.insertItem(0, arrival);
        settled();
        EXPECT_EQ(inbox.idAt(pointer), resting) << "an arrival slid the rows down";
        inbox.picture(QStringLiteral("x11-rows-%1-after-arrival").arg(name));

        model.removeRecords({shots[0].id});
        settled();
        EXPECT_EQ(inbox.idAt(pointer), resting) << "a removal above the pointer slid the rows up";
        inbox.picture(QStringLiteral("x11-rows-%1-after-removal").arg(name));

        model.keepItems(std::vector<QUuid>{shots[1].id});
        settled();
        ASSERT_FALSE(inbox.window().listModel()->indexOf(shots[1].id).isValid()) << "the kept row left the filter";
        EXPECT_EQ(inbox.idAt(pointer), resting) << "a row that left the filter slid the rows up";
        inbox.picture(QStringLiteral("x11-rows-%1-after-leaving-the-filter").arg(name));

        model.removeRecords({shots.back().id});
        settled();
        EXPECT_EQ(inbox.idAt(pointer), resting) << "the last row left and the rows slid down";
        inbox.picture(QStringLiteral("x11-rows-%1-after-the-last-left").arg(name));

        inbox.person.click(pointer);
        ASSERT_TRUE(inbox.person.waitUntil([&] {
            inbox.fixture.settle();
            return !model.selectedItemIDs().isEmpty();
        }));
        EXPECT_EQ(model.selectedItemIDs(), QSet<QUuid>{resting}) << "the click selected another row";

        const QRect frame = inbox.window().frameGeometry();
        inbox.person.movePointer(QPoint(frame.right() + 20, frame.bottom() + 20));
        ASSERT_TRUE(inbox.person.waitUntil([&] { return !inbox.pointerInList(); }));
        settled();
        const QModelIndex last = inbox.window().listModel()->index(inbox.window().listModel()->rowCount() - 1);
        if (c.atEnd) {
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_EQ(list->visualRect(last).bottom(), list->viewport()->rect().bottom()) << "a gap below the last row";
        } else {
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(inbox.idAt(inbox.rowOnScreen(0)), arrival.id) << "the newest at the top once the pointer left";
            EXPECT_EQ(list->visualRect(inbox.window().listModel()->index(0)).top(), 0) << "a gap over the first row";
        }
        inbox.picture(QStringLiteral("x11-rows-%1-pointer-gone").arg(name));
    }
}

// Two pending screenshots selected, the person presses Delete and holds Return down on the
// question that asks (about a second: the server's repeat delay, then its repeats). The press
// answers the question; its repeats, which reach the list once the question has gone, keep
// nothing there (Return in the list keeps what is selected).
TEST(InboxX11Child, AHeldReturnOnTheTrashQuestionAnswersItOnly)
{
    if (qgetenv(kRole) != "held-return")
        GTEST_SKIP() << "helper of the live Inbox test";
    // As the program does at its start.
    guardHeldKeys();
    const std::vector<ScreenshotItem> shots = records(4);
    LiveInbox inbox(shots);
    ASSERT_TRUE(inbox.person.isConnected());
    ASSERT_TRUE(inbox.person.waitUntil([&] { return inbox.active(); })) << "the window manager focuses the Inbox";
    inbox.fixture.model().setSelectedItemIDs({shots[1].id, shots[2].id});
    inbox.list()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(inbox.person.waitUntil([&] {
        inbox.fixture.settle();
        return inbox.active() && QApplication::focusWidget() == inbox.list();
    })) << "the list has the keyboard";
    const auto question = [] { return QApplication::activeModalWidget(); };
    inbox.person.typeChord({}, XKB_KEY_Delete);
    ASSERT_TRUE(inbox.person.waitUntil([&] {
        inbox.fixture.settle();
        return question() != nullptr && question()->isActiveWindow()
            && inbox.person.keysReach(question()->windowHandle());
    })) << (question() ? "the question did not get the keyboard" : "no question before the Trash");
    QApplication::processEvents();
    saveArtifact(inbox.person.grabScreen(), QStringLiteral("inbox"), QStringLiteral("x11-held-return-question"));

    KeysSeen held(Qt::Key_Return, inbox.person);
    inbox.person.holdKey(XKB_KEY_Return, true);
    ASSERT_TRUE(inbox.person.waitUntil([&] {
        inbox.fixture.settle();
        return held.repeats() >= 24;
    })) << "the server repeats the held key";
    inbox.person.holdKey(XKB_KEY_Return, false);
    inbox.type({});
    EXPECT_EQ(question(), nullptr) << "the question is still open";
    for (const ScreenshotItem& item : inbox.fixture.model().items())
        EXPECT_EQ(item.state, ScreenshotItem::State::pending) << item.url.fileName().toStdString() << " was decided";
    inbox.picture(QStringLiteral("x11-held-return-answered"));
}

void runChild(const char* role, const char* test)
{
    if (!qgetenv(kRole).isEmpty())
        GTEST_SKIP() << "already the helper";
    XvfbServer server{{.screen = "1024x768x24", .windowManager = true}};
    ASSERT_TRUE(server.isRunning() && server.hasWindowManager()) << server.failure().toStdString();
    runChildTest(server, kRole, role, QStringLiteral("InboxX11Child.") + QLatin1String(test));
}

TEST(InboxX11, ReturnInTheSearchFieldDecidesNothing)
{
    runChild("search-return", "ReturnInTheSearchFieldDecidesNothing");
}

TEST(InboxX11, AHeldReturnOnTheTrashQuestionAnswersItOnly)
{
    runChild("held-return", "AHeldReturnOnTheTrashQuestionAnswersItOnly");
}

TEST(InboxX11, NothingMovesUnderThePointer)
{
    runChild("rows-stay", "NothingMovesUnderThePointer");
}

TEST(InboxX11, NothingMovesUnderThePointerWhereTheListCannotScroll)
{
    runChild("rows-stay-short", "NothingMovesUnderThePointerWhereTheListCannotScroll");
}

TEST(InboxX11, TypingInTheListSearchesAndReturnDecidesOnlyTheChosenRows)
{
    runChild("typed-search", "TypingInTheListSearchesAndReturnDecidesOnlyTheChosenRows");
}

} // namespace
} // namespace quillfern
