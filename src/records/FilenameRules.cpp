#include "records/FilenameRules.h"

#include "platform/FileSystemError.h"
#include "platform/Localization.h"
#include "records/OperationError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <type_traits>

namespace quillfern {
namespace {

constexpr qsizetype kMaximumNameBytes = 160;

// Calls `visit` with each code point of `text`; a lone surrogate reads as U+FFFD. A `visit` that
// answers false stops the walk there.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    const auto go = [&](char32_t c) {
        if constexpr (std::is_same_v<decltype(visit(c)), bool>) {
            return visit(c);
        } else {
            visit(c);
            return true;
        }
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text[i];
        bool more = true;
        if (unit.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            more = go(QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else if (unit.isSurrogate()) {
            more = go(char32_t(0xFFFD));
        } else {
            more = go(char32_t(unit.unicode()));
        }
        if (!more)
            return;
    }
}

bool isForbidden(char32_t c)
{
    switch (c) {
    case U'/': case U'\\': case U':': case U'?': case U'*': case U'"': case U'<': case U'>': case U'|':
    case U'\u2014': case U'\u201C': case U'\u201D':
        return true;
    default:
        break;
    }
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

qsizetype utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    forEachCodePoint(text, [&](char32_t c) { bytes += utf8Length(c); });
    return bytes;
}

bool isSpaceOrPeriod(QChar c)
{
    return c == u' ' || c == u'.';
}

void trimSpacesAndPeriods(QString& text)
{
    const auto keep = [](QChar c) { return !isSpaceOrPeriod(c); };
    const auto first = std::find_if(text.cbegin(), text.cend(), keep);
    const auto last = std::find_if(text.crbegin(), text.crend(), keep).base();
    text = first < last ? text.sliced(first - text.cbegin(), last - first) : QString();
}

// The longest prefix of whole user-perceived characters that fits in `limit` bytes of UTF-8.
QString cutToBytes(const QString& text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += utf8Length(QStringView(text).mid(kept, next - kept));
        if (bytes > limit)
            break;
        kept = next;
    }
    return text.left(kept);
}

bool isLowerCase(const QString& character)
{
    return character.toUpper() != character && character.toLower() == character;
}

bool isUpperCase(const QString& character)
{
    return character.toLower() != character && character.toUpper() == character;
}

bool isWhiteSpace(QStringView character)
{
    bool space = false;
    bool first = true;
    forEachCodePoint(character, [&](char32_t c) {
        if (first)
            space = QChar::isSpace(c);
        first = false;
    });
    return space;
}

bool somethingExistsAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether both names lead to one file (same device and inode): on a file system that ignores
// case, "Report.png" is the entry of "report.png"; elsewhere it is another link to it.
bool isSameFile(const QString& path, const QString& other)
{
    struct stat a;
    struct stat b;
    return ::lstat(QFile::encodeName(path).constData(), &a) == 0 && ::lstat(QFile::encodeName(other).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A case-only rename where the file system ignores case: a rename to a name it sees as the same
// does nothing, so the file passes through a hidden name of its own. True when the file took
// `candidate`; false, with the file back under its name, when `candidate` is another link to it.
bool renameThroughHiddenName(const QUrl& file, const QUrl& candidate, const MoveOperation& move, const QUuid& owner)
{
    const QFileInfo info(file.toLocalFile());
    const QUuid id = owner.isNull() ? QUuid::createUuid() : owner;
    const QUrl hidden = QUrl::fromLocalFile(QDir(info.path()).filePath(
        QLatin1String(kRenamingPrefix) + id.toString(QUuid::WithoutBraces).toUpper()));
    move(file, hidden);
    const bool stillTaken = somethingExistsAt(candidate.toLocalFile());
    try {
        move(hidden, stillTaken ? file : candidate);
    } catch (...) {
        // The file keeps its own name rather than a hidden one.
        try {
            move(hidden, file);
        } catch (...) {
        }
        throw;
    }
    return !stillTaken;
}

} // namespace

QString rawValue(ScreenshotNaming naming)
{
    return naming == ScreenshotNaming::suggested ? QStringLiteral("suggested") : QStringLiteral("original");
}

std::optional<ScreenshotNaming> screenshotNamingFromRawValue(const QString& raw)
{
    for (const auto naming : kAllScreenshotNamings) {
        if (rawValue(naming) == raw)
            return naming;
    }
    return std::nullopt;
}

QString title(ScreenshotNaming naming)
{
    if (naming == ScreenshotNaming::suggested)
        //: Settings choice after "New screenshots keep": the name suggested by the on-device analysis.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The suggested filename"));
    //: Settings choice after "New screenshots keep": the name the system gave the screenshot.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "The macOS filename"));
}

std::optional<QString> sanitizedFilename(const QString& text)
{
    // One walk over the text: forbidden and control characters, taken as whole code points, count
    // as white space; runs of white space become one space, none at either end; leading spaces and
    // periods are left out. The walk stops once the name is settled: `solid` is the length up to
    // the last character that is neither a space nor a period, which no trimming of the end can
    // take away, and with that many units kept, removing the endings leaves far more than the 160
    // bytes the name keeps, so nothing later in the text can change it.
    constexpr qsizetype kSettledUnits = 4 * kMaximumNameBytes;
    QString name;
    name.reserve(std::min(text.size(), kSettledUnits + 2));
    qsizetype solid = 0;
    bool pendingSpace = false;
    forEachCodePoint(text, [&](char32_t c) {
        if (isForbidden(c) || QChar::isSpace(c)) {
            pendingSpace = !name.isEmpty();
            return true;
        }
        if (name.isEmpty() && c == U'.')
            return true;
        if (pendingSpace)
            name.append(u' ');
        pendingSpace = false;
        if (QChar::requiresSurrogates(c)) {
            name.append(QChar(QChar::highSurrogate(c)));
            name.append(QChar(QChar::lowSurrogate(c)));
        } else {
            name.append(QChar(char16_t(c)));
        }
        if (c != U'.')
            solid = name.size();
        return solid < kSettledUnits;
    });
    // Trailing periods, and the spaces between them, go.
    name.truncate(solid);

    // Each image ending is removed once, in this order: "a.jpg.png" loses both. A character that
    // needs two units never lowers to a letter of an ending, so comparing units is enough.
    static const QLatin1String endings[] = {QLatin1String(".png"), QLatin1String(".jpeg"),
                                                QLatin1String(".jpg"), QLatin1String(".heic"),
                                                QLatin1String(".heif")};
    for (const QLatin1String ending : endings) {
        if (name.size() < ending.size())
            continue;
        const qsizetype start = name.size() - ending.size();
        bool same = true;
        for (qsizetype i = 0; i < ending.size() && same; ++i)
            same = QChar::toLower(name[start + i].unicode()) == char16_t(ending[i].unicode());
        if (same)
            name.truncate(start);
    }

    // At most 160 bytes of UTF-8, cut between user-perceived characters.
    if (utf8Length(name) > kMaximumNameBytes)
        name = cutToBytes(name, kMaximumNameBytes);

    trimSpacesAndPeriods(name);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString capitalizingFirstWord(const QString& text, const QLocale& locale)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype firstEnd = finder.toNextBoundary();
    if (firstEnd <= 0)
        return text;
    const QString first = text.left(firstEnd);
    if (!isLowerCase(first))
        return text;

    for (qsizetype start = firstEnd, end = finder.toNextBoundary(); end > 0;
         start = end, end = finder.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        if (isWhiteSpace(character))
            break;
        if (isUpperCase(character))
            return text;
    }
    return locale.toUpper(first) + text.mid(firstEnd);
}

std::optional<QUrl> renameToUniqueName(const QUrl& file, const QString& baseName, const MoveOperation& move,
                                       const QUuid& owner)
{
    const QString path = file.toLocalFile();
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString extension = pathExtension(info.fileName());
    const QString ownPath = QDir::cleanPath(info.absoluteFilePath());
    // A name with a "/" would move the file into another folder; callers pass sanitised names.
    if (baseName.isEmpty() || baseName.contains(u'/') || baseName.contains(QChar(0)) || baseName == u"."
        || baseName == u"..")
        throw FileSystemError{EINVAL, QDir(folder).filePath(baseName)};

    for (int n = 0; n <= 999; ++n) {
        QString name = n == 0 ? baseName : QStringLiteral("%1 (%2)").arg(baseName).arg(n);
        if (!extension.isEmpty())
            name += u'.' + extension;
        const QString candidatePath = QDir(folder).filePath(name);
        if (QDir::cleanPath(QFileInfo(candidatePath).absoluteFilePath()) == ownPath)
            return std::nullopt;
        const QUrl candidate = QUrl::fromLocalFile(candidatePath);
        // lstat: a dangling symlink also holds the name.
        if (somethingExistsAt(candidatePath)) {
            if (isSameFile(path, candidatePath) && renameThroughHiddenName(file, candidate, move, owner))
                return candidate;
            continue;
        }
        try {
            move(file, candidate);
            return candidate;
        } catch (const OperationError& error) {
            if (error != OperationError::destinationExists)
                throw;
        } catch (const FileSystemError& error) {
            if (!error.isDestinationExists())
                throw;
        }
    }
    throw OperationError::destinationExists;
}

} // namespace quillfern
