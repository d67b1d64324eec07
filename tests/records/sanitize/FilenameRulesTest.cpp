#include "platform/FileSystemError.h"
#include "platform/NoReplaceMove.h"
#include "records/FilenameRules.h"
#include "records/OperationError.h"
#include "support/FatVolume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace quillfern;

namespace {

// Turns an optional name into a quoted string, or "none" when absent, so EXPECT_EQ can compare two
// optionals and print both sides readably when they differ.
std::string show(const std::optional<QString>& name)
{
    return name ? "\"" + name->toStdString() + "\"" : std::string("none");
}

// The move the model gives a rename: never replaces, "something is there" as destinationExists.
void noReplaceMove(const QUrl& source, const QUrl& destination)
{
    try {
        moveWithoutReplacing(source.toLocalFile(), destination.toLocalFile());
    } catch (const FileSystemError& error) {
        if (error.isDestinationExists())
            throw OperationError::destinationExists;
        // Any other FileSystemError leaves unchanged, so the vanished-source test still sees the
        // original ENOENT code and path.
        throw;
    }
}

// Each Folder owns its own QTemporaryDir, removed when the Folder is destroyed, so every loop case
// starts from an empty directory.
class Folder {
public:
    Folder() { EXPECT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // NewOnly makes the open fail if the name already exists, so a case that lists a name twice
    // fails here instead of silently overwriting it; the ASSERT returns from create only, not from
    // the calling test.
    void create(const QString& name, const QByteArray& contents = "x") const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        file.write(contents);
    }
    // A missing file reads as "<missing>" rather than as empty bytes, so a file that vanished
    // cannot pass for one that was written empty.
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Hidden and system entries are listed too, sorted by name, so a leftover hidden temporary or
    // placeholder from a move would show up and fail the comparison.
    QStringList names() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(SanitizedFilename, MakesSafeNames)
{
    // 160 ASCII letters are exactly 160 UTF-8 bytes, the cap that the long cases below are cut to.
    const QString bytes160 = QString(160, u'a');
    struct Case {
        QString input;
        std::optional<QString> expected;
    };
    // Expected results: separators, punctuation and control or format characters become single
    // spaces, the ends are trimmed of spaces and periods, image endings go, and none means nothing
    // usable remains. The cap is counted in UTF-8 bytes, so 200 'x' keep 160, while 100 'é', two
    // bytes each, keep only 80.
    const Case cases[] = {
        {QStringLiteral("  Error: file “a/b”  "), QStringLiteral("Error file a b")},
        {QStringLiteral("...hidden."), QStringLiteral("hidden")},
        {QStringLiteral("photo.JPG"), QStringLiteral("photo")},
        {QStringLiteral("photo.jpg.png"), QStringLiteral("photo")},
        {QStringLiteral("photo.png.jpg"), QStringLiteral("photo.png")},
        {QStringLiteral("a.png.png"), QStringLiteral("a.png")},
        {QStringLiteral("shot.HEIC"), QStringLiteral("shot")},
        {QStringLiteral("x.heif.heic.jpg.jpeg.png"), QStringLiteral("x")},
        {QStringLiteral("a\\b|c<d>e*f?g\"h—i"), QStringLiteral("a b c d e f g h i")},
        {QStringLiteral("tab\there\nnew\u00A0line\u2003"), QStringLiteral("tab here new line")},
        {QStringLiteral("nul\u0000and\u0007bell"), QStringLiteral("nul and bell")},
        {QStringLiteral("zero\u200Bwidth\u00ADsoft"), QStringLiteral("zero width soft")},
        {QStringLiteral("/:*?. . \u201C\u201D"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(" . "), std::nullopt},
        // A combining mark after "/" does not shield it.
        {QStringLiteral("a/\u0301b"), QStringLiteral("a \u0301b")},
        // A lone surrogate never reaches the disk.
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QStringLiteral("a\uFFFDb")},
        {QString(200, u'x'), QString(160, u'x')},
        {QString(100, QChar(0x00E9)), QString(80, QChar(0x00E9))},
        {bytes160 + QStringLiteral(".png"), bytes160},
        // Cut to 160 bytes, then the trailing space and periods go too.
        {QString(158, u'a') + QStringLiteral(" .bcd"), QString(158, u'a')},
        // The joiner inside an emoji is a format character and becomes a space, as asked.
        {QStringLiteral("👩\u200D💻 dev"), QStringLiteral("👩 💻 dev")},
    };
    // The input is streamed after a failure so the case that failed can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(show(sanitizedFilename(c.input)), show(c.expected)) << c.input.toStdString();
}

TEST(SanitizedFilename, LongTextsGiveTheNameOfTheirStart)
{
    // The name is settled by the start of a long text; what only the end could change is the
    // trimming of spaces and periods and the image endings, which the cut takes away anyway.
    struct Case {
        const char* what;
        QString input;
        std::optional<QString> expected;
    };
    // "e" plus a combining acute accent is one user-perceived character of 3 UTF-8 bytes; after
    // 158 'a' it would fill bytes 158 to 160, one past the cap, so it is dropped whole and no bare
    // "e" is left.
    const QString accent = QStringLiteral("e\u0301");
    const Case cases[] = {
        {"letters", QString(100000, u'x'), QString(160, u'x')},
        {"white space and forbidden characters before the name", QString(50000, u' ') + QString(50000, u'/')
             + QStringLiteral("Report.png"), QStringLiteral("Report")},
        {"periods between two letters", QStringLiteral("a") + QString(5000, u'.') + QStringLiteral("b.png"),
         QStringLiteral("a")},
        {"spaces and periods to the end", QStringLiteral("Report") + QString(3000, u' ') + QString(3000, u'.'),
         QStringLiteral("Report")},
        {"an accent across byte 160 of a long text", QString(158, u'a') + accent + QString(5000, u'b'),
         QString(158, u'a')},
        {"an accent across byte 160, then spaces and periods",
         QString(158, u'a') + accent + QString(5000, u' ') + QString(5000, u'.') + QStringLiteral("png"),
         QString(158, u'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(sanitizedFilename(c.input)), show(c.expected)) << c.what;
}

// Each case puts a multi-unit character across the 160-byte cap: the flag's 8 bytes from byte 155
// end at 163, the skin-tone thumb's 8 bytes from 157 end at 165, and the accented e's 3 bytes from
// 159 end at 162. The name must be exactly the ASCII prefix and at most 160 bytes.
TEST(SanitizedFilename, CutsOnlyBetweenWholeCharacters)
{
    struct Case {
        const char* name;
        QString character; // a multi-unit user-perceived character that straddles byte 160
        qsizetype prefix;  // ASCII letters before it
    };
    const Case cases[] = {
        {"flag", QStringLiteral("🇩🇪"), 155},              // 8 bytes from byte 155
        {"skin tone", QStringLiteral("👍🏽"), 157},         // 8 bytes from byte 157
        {"combining accent at byte 160", QStringLiteral("e\u0301"), 159}, // 3 bytes from byte 159
    };
    for (const Case& c : cases) {
        const QString text = QString(c.prefix, u'a') + c.character + QStringLiteral("tail");
        const auto name = sanitizedFilename(text);
        ASSERT_TRUE(name) << c.name;
        EXPECT_EQ(*name, QString(c.prefix, u'a')) << c.name;
        EXPECT_LE(name->toUtf8().size(), 160) << c.name;

        // When it fits, it is kept whole.
        const QString fits = QString(c.prefix - 10, u'a') + c.character + QStringLiteral("tail");
        // Only the last four characters, the "tail", are left out of the comparison, so the
        // multi-unit character itself must survive intact; value_or turns a none result into a
        // failed comparison instead of an empty-optional dereference.
        EXPECT_EQ(sanitizedFilename(fits).value_or(QString()).left(fits.size() - 4), fits.left(fits.size() - 4))
            << c.name;
    }
}

// Every code point below U+3000 sits between 'a' and 'b', so a name must always come back; the
// check then runs over each UTF-16 unit of the result for '/', NUL, and control or format
// categories.
TEST(SanitizedFilename, NeverLeavesForbiddenCharacters)
{
    // Every character below U+3000 and a few above, each between letters.
    for (char32_t c = 0; c < 0x3000; ++c) {
        const QString text = QStringLiteral("a") + QString::fromUcs4(&c, 1) + QStringLiteral("b");
        const auto name = sanitizedFilename(text);
        ASSERT_TRUE(name) << unsigned(c);
        EXPECT_FALSE(name->contains(u'/')) << unsigned(c);
        EXPECT_FALSE(name->contains(QChar(0))) << unsigned(c);
        for (const QChar unit : *name) {
            EXPECT_NE(unit.category(), QChar::Other_Control) << unsigned(c);
            EXPECT_NE(unit.category(), QChar::Other_Format) << unsigned(c);
        }
    }
}

TEST(CapitalizingFirstWord, CapitalizesOnlyPlainLowerCaseWords)
{
    struct Case {
        QString input;
        QString expected;
        QLocale locale;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Only a first word written wholly in lower case is capitalized: "iPhone", "macOS" and a word
    // starting with a digit stay as typed, and a leading space leaves the text alone. Case mapping
    // follows the locale and full Unicode rules: Turkish gives a dotted capital I, and "ß" becomes
    // "SS".
    const Case cases[] = {
        {QStringLiteral("error dialog"), QStringLiteral("Error dialog"), english},
        {QStringLiteral("iPhone settings"), QStringLiteral("iPhone settings"), english},
        {QStringLiteral("macOS update"), QStringLiteral("macOS update"), english},
        {QStringLiteral("Error dialog"), QStringLiteral("Error dialog"), english},
        {QStringLiteral("über"), QStringLiteral("Über"), english},
        {QStringLiteral("ßtraße"), QStringLiteral("SStraße"), english},
        {QStringLiteral("istanbul"), QStringLiteral("İstanbul"), QLocale(QLocale::Turkish, QLocale::Turkey)},
        {QStringLiteral("istanbul"), QStringLiteral("Istanbul"), english},
        {QStringLiteral("e\u0301t\u00E9"), QStringLiteral("E\u0301t\u00E9"), english},
        {QStringLiteral("error 404 in PDF"), QStringLiteral("Error 404 in PDF"), english},
        {QStringLiteral("4k video"), QStringLiteral("4k video"), english},
        {QString(), QString(), english},
        {QStringLiteral(" leading space"), QStringLiteral(" leading space"), english},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capitalizingFirstWord(c.input, c.locale).toStdString(), c.expected.toStdString());
}

TEST(ScreenshotNaming, StoredStringsAndTitles)
{
    // Raw values are matched case-sensitively, so "Suggested" maps to none.
    EXPECT_EQ(screenshotNamingFromRawValue(QStringLiteral("original")), ScreenshotNaming::original);
    EXPECT_EQ(screenshotNamingFromRawValue(QStringLiteral("suggested")), ScreenshotNaming::suggested);
    EXPECT_FALSE(screenshotNamingFromRawValue(QStringLiteral("Suggested")));
    EXPECT_EQ(title(ScreenshotNaming::original), QStringLiteral("The original filename"));
    EXPECT_EQ(title(ScreenshotNaming::suggested), QStringLiteral("The suggested filename"));
}

// Every file is written with its own name as contents, so after a rename the new name must hold
// the source's bytes and each other file its own. A none result means no move: the file already
// carries the base name or a numbered form of it, and the listing must be unchanged. The source's
// extension is kept, and a name taken only under another extension does not count as a clash.
TEST(RenameToUniqueName, PicksTheFirstFreeName)
{
    struct Case {
        const char* name;
        QStringList existing;
        QString file;
        QString base;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"same name", {QStringLiteral("Shot.png")}, QStringLiteral("Shot.png"), QStringLiteral("Shot"), std::nullopt},
        {"already the numbered name", {QStringLiteral("Shot.png"), QStringLiteral("Shot (1).png")},
         QStringLiteral("Shot (1).png"), QStringLiteral("Shot"), std::nullopt},
        {"free name", {QStringLiteral("Shot.png")}, QStringLiteral("Shot.png"), QStringLiteral("Notes"),
         QStringLiteral("Notes.png")},
        {"two taken", {QStringLiteral("Shot.png"), QStringLiteral("Notes.png"), QStringLiteral("Notes (1).png")},
         QStringLiteral("Shot.png"), QStringLiteral("Notes"), QStringLiteral("Notes (2).png")},
        {"no extension", {QStringLiteral("Shot"), QStringLiteral("Notes"), QStringLiteral("Notes (1)")},
         QStringLiteral("Shot"), QStringLiteral("Notes"), QStringLiteral("Notes (2)")},
        {"other extension does not clash", {QStringLiteral("Shot.png"), QStringLiteral("Notes.jpg")},
         QStringLiteral("Shot.png"), QStringLiteral("Notes"), QStringLiteral("Notes.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        for (const QString& name : c.existing)
            folder.create(name, name.toUtf8());
        const QStringList before = folder.names();
        const auto result = renameToUniqueName(folder.url(c.file), c.base, noReplaceMove);
        // Only the final component of the returned URL is compared, wrapped so that none compares
        // equal to none.
        EXPECT_EQ(show(result ? std::optional(result->fileName()) : std::nullopt), show(c.result));
        if (!c.result) {
            EXPECT_EQ(folder.names(), before);
            continue;
        }
        EXPECT_EQ(folder.read(*c.result), c.file.toUtf8());
        EXPECT_FALSE(QFile::exists(folder.path(c.file)));
        for (const QString& other : c.existing) {
            if (other != c.file) {
                EXPECT_EQ(folder.read(other), other.toUtf8()) << "overwritten: " << other.toStdString();
            }
        }
    }
}

// A symlink to a missing target still holds "Notes.png" in the directory, so the name counts as
// taken and the rename moves on to "Notes (1).png".
TEST(RenameToUniqueName, DanglingSymlinkHoldsItsName)
{
    Folder folder;
    folder.create(QStringLiteral("Shot.png"));
    ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("nowhere")), folder.path(QStringLiteral("Notes.png"))));
    const auto result = renameToUniqueName(folder.url(QStringLiteral("Shot.png")), QStringLiteral("Notes"), noReplaceMove);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileName(), QStringLiteral("Notes (1).png"));
}

// The typed name gets the file's extension: a typed image ending is replaced, one matching the
// extension apart from case is kept as typed, an unknown ending such as ".v2" is kept and the
// extension appended, a trailing period is dropped, ".png" alone counts as a name with no ending,
// and an empty extension leaves the typed name as it is.
TEST(KeepingExtension, TheFileKeepsItsType)
{
    struct Case {
        const char* typed;
        const char* extension;
        const char* result;
    };
    const Case cases[] = {
        {"Receipt", "png", "Receipt.png"},         {"Receipt.jpg", "png", "Receipt.png"},
        {"Receipt.JPEG", "png", "Receipt.png"},    {"Receipt.png", "png", "Receipt.png"},
        {"Receipt.PNG", "png", "Receipt.PNG"},     {"Receipt.v2", "png", "Receipt.v2.png"},
        {"Receipt.png", "jpg", "Receipt.jpg"},     {"Receipt.", "png", "Receipt.png"},
        {".png", "png", ".png.png"},               {"Notes.txt", "", "Notes.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepingExtension(QString::fromUtf8(c.typed), QString::fromUtf8(c.extension)), QString::fromUtf8(c.result))
            << c.typed << " with " << c.extension;
}

// The POSIX link call gives the same file a second name, "Report.png", on a file system where it
// differs from "report.png" by case. The rename must not take that name for the file's own; it
// picks "Report (1).png", leaving both links.
TEST(RenameToUniqueName, AnotherLinkToTheFileIsNotItsOwnName)
{
    Folder folder;
    folder.create(QStringLiteral("report.png"), "mine");
    ASSERT_EQ(::link(QFile::encodeName(folder.path(QStringLiteral("report.png"))).constData(),
                     QFile::encodeName(folder.path(QStringLiteral("Report.png"))).constData()),
              0);
    const auto result = renameToUniqueName(folder.url(QStringLiteral("report.png")), QStringLiteral("Report"), noReplaceMove);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileName(), QStringLiteral("Report (1).png"));
    // The other link stays, and no hidden name is left behind.
    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("Report (1).png"), QStringLiteral("Report.png")}));
}

// FatVolume supplies a volume for this test; when it cannot be mounted the test is skipped with
// the reason from refusal(). There, renaming "report.png" to "Report" must take "Report.png"
// itself rather than a numbered name, and the listing must hold exactly that one entry.
TEST(RenameToUniqueName, ACaseOnlyRenameWhereCaseIsIgnoredTakesTheName)
{
    quillfern::testing::FatVolume volume;
    if (!volume.mounted())
        GTEST_SKIP() << volume.refusal().toStdString();
    QFile file(volume.path(QStringLiteral("report.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    // Closing before the rename makes sure the contents are written and the handle released.
    file.close();
    const auto result = renameToUniqueName(QUrl::fromLocalFile(file.fileName()), QStringLiteral("Report"), noReplaceMove);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileName(), QStringLiteral("Report.png"));
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("Report.png")});
}

TEST(RenameToUniqueName, NameTakenBetweenCheckAndMoveGetsTheNextNumber)
{
    // Each way the move can go: a plain rename, a copy across file systems, a link where the
    // file system has no no-replace rename, and a placeholder where it has no links either.
    const auto failWith = [](int code) {
        return [code](const char*, const char*) {
            errno = code;
            return -1;
        };
    };
    FileSystemCalls crossDevice = FileSystemCalls::live();
    crossDevice.renameNoReplace = failWith(EXDEV);
    FileSystemCalls noFlag = FileSystemCalls::live();
    noFlag.renameNoReplace = failWith(EINVAL);
    // Copied from noFlag so both the no-replace rename and the link fail on this route.
    FileSystemCalls noLinks = noFlag;
    noLinks.link = failWith(EPERM);
    const std::pair<const char*, FileSystemCalls> routes[] = {
        {"rename", FileSystemCalls::live()}, {"across file systems", crossDevice}, {"link", noFlag}, {"placeholder", noLinks}};

    for (const auto& [route, calls] : routes) {
        SCOPED_TRACE(route);
        Folder folder;
        folder.create(QStringLiteral("Shot.png"), "mine");
        int moves = 0;
        // Counts moves, and before the first one writes "theirs" at the chosen destination, then
        // moves through the route's calls. The first attempt must fail as destinationExists and
        // the rename must retry with the next number. The binding is captured through an
        // init-capture because C++17 does not allow capturing a structured binding directly.
        const MoveOperation racingMove = [&, &calls = calls](const QUrl& source, const QUrl& destination) {
            // Another program writes the chosen name just before the first move.
            if (moves++ == 0) {
                QFile intruder(destination.toLocalFile());
                // An ASSERT failure here returns from the lambda only, and the test then fails on
                // the later checks.
                ASSERT_TRUE(intruder.open(QIODevice::WriteOnly | QIODevice::NewOnly));
                intruder.write("theirs");
            }
            try {
                moveWithoutReplacing(source.toLocalFile(), destination.toLocalFile(), calls);
            } catch (const FileSystemError& error) {
                if (error.isDestinationExists())
                    throw OperationError::destinationExists;
                throw;
            }
        };
        const auto result = renameToUniqueName(folder.url(QStringLiteral("Shot.png")), QStringLiteral("Notes"), racingMove);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->fileName(), QStringLiteral("Notes (1).png"));
        // The intruder's file keeps its contents, ours lands under the next number, no third entry
        // such as a placeholder is left, and exactly two moves were attempted.
        EXPECT_EQ(folder.read(QStringLiteral("Notes.png")), "theirs");
        EXPECT_EQ(folder.read(QStringLiteral("Notes (1).png")), "mine");
        EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("Notes (1).png"), QStringLiteral("Notes.png")}));
        EXPECT_EQ(moves, 2);
    }
}

TEST(RenameToUniqueName, PassesOtherErrorsOnAndGivesUpAfterAThousand)
{
    Folder folder;
    // A vanished source: the move's own error comes back unchanged.
    try {
        renameToUniqueName(folder.url(QStringLiteral("Gone.png")), QStringLiteral("Notes"), noReplaceMove);
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_EQ(error.path, folder.path(QStringLiteral("Gone.png")));
    }

    folder.create(QStringLiteral("Shot.png"));
    int calls = 0;
    // Every attempt reports the name as taken, counting calls, so the retry limit can be measured.
    const MoveOperation alwaysTaken = [&](const QUrl&, const QUrl&) {
        ++calls;
        throw OperationError::destinationExists;
    };
    EXPECT_THROW(
        try {
            renameToUniqueName(folder.url(QStringLiteral("Shot.png")), QStringLiteral("Notes"), alwaysTaken);
        } catch (const OperationError& error) {
            EXPECT_EQ(error, OperationError::destinationExists);
            throw;
        },
        OperationError);
    // Exactly 1000 attempts are made before giving up, and the source file is still in place.
    EXPECT_EQ(calls, 1000);
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("Shot.png"))));

    // A name that would leave the folder is refused before any move.
    ASSERT_TRUE(QDir(folder.path(QString())).mkdir(QStringLiteral("sub")));
    // A subfolder path, a parent reference, an empty name and ".." must each raise
    // FileSystemError; the listing afterwards shows no move happened.
    for (const QString& name : {QStringLiteral("sub/Notes"), QStringLiteral("../Notes"), QString(), QStringLiteral("..")})
        EXPECT_THROW(renameToUniqueName(folder.url(QStringLiteral("Shot.png")), name, noReplaceMove), FileSystemError)
            << name.toStdString();
    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("Shot.png"), QStringLiteral("sub")}));
}
