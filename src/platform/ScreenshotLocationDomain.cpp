/*
 * Reads and edits the screenshot save folder kept in Spectacle's KConfig file, and works out each
 * desktop's default folder. parseLine classifies each line, and locate finds the group, the key
 * and their lines. read, set and remove work on the file's bytes held in content_. Edits change
 * only content_ and mark it dirty, so load stops rereading the file until sync writes it out with
 * QSaveFile. currentScreenshotLocationDomain chooses the domain for the running desktop.
 */
#include "platform/ScreenshotLocationDomain.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <libintl.h>
#include <algorithm>
#include <unistd.h>

namespace quillfern {

namespace {

// A config file larger than 4 MiB reads as none, so load fails and writable answers false.
constexpr qint64 kMaximumConfigSize = 4 * 1024 * 1024;

// One line of a KConfig file as far as the location setting is concerned.
struct ParsedLine {
    enum class Kind { other, group, entry };
    Kind kind = Kind::other;
    QByteArray group;     // for a group header: its name; empty for nested or odd headers
    bool immutable = false; // [$i] on a group header or a whole-file marker
    QByteArray key;       // for an entry: the key without options
    QByteArray options;   // for an entry: the bracketed part after the key, such as "[$e]" or "[de]"
    QByteArray value;     // for an entry: the raw value, trimmed
};

// Examples: "[ImageSave]" gives group ImageSave; "[ImageSave][$i]" gives the same group, marked
// immutable; a bare "[$i]" gives an immutable header with no name. "[A][B]" gives a header with an
// empty name, while "[Broken" and "=x" are other lines. "key[$e]=~/P" gives an entry with key
// "key", options "[$e]" and value "~/P".
ParsedLine parseLine(const QByteArray& raw)
{
    ParsedLine parsed;
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return parsed;
    if (line.startsWith('[')) {
        parsed.kind = ParsedLine::Kind::group;
        if (line == "[$i]") {
            parsed.immutable = true;
            return parsed;
        }
        const qsizetype close = line.indexOf(']');
        if (close < 0)
            return ParsedLine{};
        const QByteArray rest = line.mid(close + 1);
        if (rest.isEmpty() || rest == "[$i]") {
            parsed.group = line.mid(1, close - 1);
            parsed.immutable = !rest.isEmpty();
        }
        return parsed;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return parsed;
    QByteArray key = line.left(equals).trimmed();
    const qsizetype bracket = key.indexOf('[');
    parsed.kind = ParsedLine::Kind::entry;
    if (bracket >= 0) {
        parsed.options = key.mid(bracket);
        key = key.left(bracket);
    }
    parsed.key = key;
    parsed.value = line.mid(equals + 1).trimmed();
    return parsed;
}

struct Entry {
    qsizetype line = -1;
    bool hasOptions = false;
    QByteArray value;
};

// Where the setting lives in the file's lines.
struct Location {
    qsizetype groupLine = -1;     // the first header of the group
    qsizetype lastGroupLine = -1; // the last non-blank line of that first group section
    bool groupImmutable = false;
    bool fileImmutable = false;
    std::vector<Entry> entries;   // every line of the key in the group
};

// Walks the lines once, and any header ends the current section. A group may appear in several
// sections: groupLine and lastGroupLine come from the first, groupImmutable from any of them, and
// entries from all of them in file order. Comment lines count as non-blank for lastGroupLine.
Location locate(const QList<QByteArray>& lines, const QByteArray& group, const QByteArray& key)
{
    Location location;
    bool inGroup = false;
    bool seenGroup = false;
    bool inFirstSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parseLine(lines[i]);
        if (parsed.kind == ParsedLine::Kind::group) {
            // After the first header, a bare [$i] counts as a header with no name and so only ends
            // the current group.
            if (!seenGroup && parsed.immutable && parsed.group.isEmpty()) {
                location.fileImmutable = true;
                continue;
            }
            seenGroup = true;
            inGroup = !parsed.group.isEmpty() && parsed.group == group;
            inFirstSection = inGroup && location.groupLine < 0;
            if (inGroup) {
                if (location.groupLine < 0) {
                    location.groupLine = i;
                    location.lastGroupLine = i;
                }
                location.groupImmutable = location.groupImmutable || parsed.immutable;
            }
            continue;
        }
        if (!inGroup)
            continue;
        if (inFirstSection && !lines[i].trimmed().isEmpty())
            location.lastGroupLine = i;
        if (parsed.kind != ParsedLine::Kind::entry || parsed.key != key)
            continue;
        // A localized variant (key[de]) is another entry; an option ([$e], [$i]) marks this one.
        if (!parsed.options.isEmpty() && !parsed.options.startsWith("[$"))
            continue;
        location.entries.push_back({i, !parsed.options.isEmpty(), parsed.value});
    }
    return location;
}

bool hasGroup(const QList<QByteArray>& lines, const QByteArray& group)
{
    for (const QByteArray& line : lines) {
        const ParsedLine parsed = parseLine(line);
        if (parsed.kind == ParsedLine::Kind::group && parsed.group == group)
            return true;
    }
    return false;
}

} // namespace

struct SpectacleLocationDomain::Layout {
    QByteArray group;
    QByteArray key;
    bool isOld = false;
};

SpectacleLocationDomain::SpectacleLocationDomain(QString configPath, QString picturesFolder)
    : configPath_(std::move(configPath))
    , picturesFolder_(std::move(picturesFolder))
{
}

// While edits are pending, the file is not reread, so later edits build on content_. Otherwise
// content_ is emptied first, so a failed read leaves no stale bytes behind.
bool SpectacleLocationDomain::load()
{
    if (dirty_)
        return loaded_;
    loaded_ = false;
    content_.clear();
    std::optional<QByteArray> read = readRegularFile(configPath_, kMaximumConfigSize);
    if (!read)
        return false;
    content_ = std::move(*read);
    loaded_ = true;
    return loaded_;
}

SpectacleLocationDomain::Layout SpectacleLocationDomain::layout() const
{
    const QList<QByteArray> lines = content_.split('\n');
    // Spectacle before 24.02 kept the folder under [Save]; a file with only that group is one of its.
    if (hasGroup(lines, "Save") && !hasGroup(lines, "ImageSave"))
        return {"Save", "defaultSaveLocation", true};
    // A file with neither group also gets this layout, so set then adds [ImageSave].
    return {"ImageSave", "imageSaveLocation", false};
}

std::optional<QString> SpectacleLocationDomain::read()
{
    if (!load())
        return std::nullopt;
    const Layout where = layout();
    const Location location = locate(content_.split('\n'), where.group, where.key);
    if (location.entries.empty())
        return std::nullopt;
    return unescapeValue(location.entries.front().value);
}

void SpectacleLocationDomain::set(const QString& value)
{
    if (!load()) {
        editFailed_ = true;
        return;
    }
    const Layout where = layout();
    QList<QByteArray> lines = content_.split('\n');
    const Location location = locate(lines, where.group, where.key);
    const QByteArray newLine = where.key + '=' + escapeValue(value).toUtf8();
    if (!location.entries.empty()) {
        // Only the first occurrence is replaced; any duplicates stay as they are.
        lines[location.entries.front().line] = newLine;
    } else if (location.groupLine >= 0) {
        // Goes after the last non-blank line of the group's first section, before the blank lines
        // that separate it from the next group.
        lines.insert(location.lastGroupLine + 1, newLine);
    } else {
        // A new group at the end, after a blank line when the file has content.
        const bool endsWithNewline = lines.size() > 1 && lines.last().isEmpty();
        if (endsWithNewline)
            lines.removeLast();
        QList<QByteArray> added;
        const bool hasContent = !(lines.size() == 1 && lines.first().isEmpty());
        if (!hasContent)
            lines.clear();
        else
            added.append(QByteArray());
        added.append('[' + where.group + ']');
        added.append(newLine);
        added.append(QByteArray());
        lines.append(added);
    }
    content_ = lines.join('\n');
    dirty_ = true;
}

void SpectacleLocationDomain::remove()
{
    if (!load()) {
        editFailed_ = true;
        return;
    }
    const Layout where = layout();
    QList<QByteArray> lines = content_.split('\n');
    const Location location = locate(lines, where.group, where.key);
    if (location.entries.empty())
        return;
    // Removes from last to first, so each removal leaves the indices still to be removed
    // unchanged.
    for (auto entry = location.entries.rbegin(); entry != location.entries.rend(); ++entry)
        lines.removeAt(entry->line);
    content_ = lines.join('\n');
    dirty_ = true;
}

bool SpectacleLocationDomain::sync()
{
    // A set or remove that could not load the file makes the next sync fail once, and then the
    // flag clears.
    if (editFailed_) {
        editFailed_ = false;
        return false;
    }
    if (!dirty_)
        return true;
    QSaveFile file(configPath_);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(content_) == content_.size() && file.commit();
    // Either way the file now holds what the next read should see: the edits, or (QSaveFile left
    // it untouched) the state before them.
    dirty_ = false;
    return written;
}

bool SpectacleLocationDomain::writable() const
{
    // Checks the file on disk, not content_. Both the file and its folder must be writable,
    // because QSaveFile creates its replacement in that folder.
    const std::optional<QByteArray> read = readRegularFile(configPath_, kMaximumConfigSize);
    if (!read)
        return false;
    const QByteArray& current = *read;
    const QByteArray path = QFile::encodeName(configPath_);
    const QByteArray folder = QFile::encodeName(QFileInfo(configPath_).absolutePath());
    if (::access(path.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0)
        return false;
    const QList<QByteArray> lines = current.split('\n');
    const bool isOld = hasGroup(lines, "Save") && !hasGroup(lines, "ImageSave");
    const Location location = isOld ? locate(lines, "Save", "defaultSaveLocation")
                                    : locate(lines, "ImageSave", "imageSaveLocation");
    // An [$i] on the file or the group, or any occurrence carrying options such as [$e], makes the
    // setting count as not writable.
    if (location.fileImmutable || location.groupImmutable)
        return false;
    for (const Entry& entry : location.entries) {
        if (entry.hasOptions)
            return false;
    }
    return true;
}

std::optional<QString> SpectacleLocationDomain::defaultFolder() const
{
    if (picturesFolder_.isEmpty())
        return std::nullopt;
    // A missing or unreadable file reads as empty; empty bytes have neither group, so the newer
    // layout applies.
    const QByteArray current = readRegularFile(configPath_, kMaximumConfigSize).value_or(QByteArray());
    const QList<QByteArray> lines = current.split('\n');
    if (hasGroup(lines, "Save") && !hasGroup(lines, "ImageSave"))
        return QDir::cleanPath(picturesFolder_);
    QString folderName = QStringLiteral("Screenshots");
    // A translated name stored in the file replaces "Screenshots" unless it is empty or contains a
    // slash.
    const Location translated = locate(lines, "ImageSave", "translatedScreenshotsFolder");
    if (!translated.entries.empty()) {
        const QString name = unescapeValue(translated.entries.front().value);
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
            folderName = name;
    }
    return QDir::cleanPath(picturesFolder_ + QLatin1Char('/') + folderName);
}

// Parsing trims values, so leading and trailing spaces become \s. Control bytes other than tab,
// newline and carriage return become \x followed by two lowercase hex digits. Example: " a\tb "
// gives "\sa\tb\s", and byte 0x01 gives "\x01". Bytes of 0x80 and above pass through, so UTF-8
// stays intact.
QString SpectacleLocationDomain::escapeValue(const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    QByteArray result;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool atEdge = i == 0 || i == bytes.size() - 1;
        if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\t')
            result += "\\t";
        else if (c == '\r')
            result += "\\r";
        else if (c == ' ' && atEdge)
            result += "\\s";
        else if (c < 0x20 || c == 0x7F)
            result += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            result += char(c);
    }
    return QString::fromUtf8(result);
}

// Reverses escapeValue on the raw bytes, then decodes the result as UTF-8. A backslash at the very
// end, an unknown escape such as \q, and an \x without two hex digits after it are kept as
// written, backslash included.
QString SpectacleLocationDomain::unescapeValue(const QByteArray& stored)
{
    QByteArray result;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c != '\\' || i + 1 >= stored.size()) {
            result += c;
            continue;
        }
        const char next = stored[++i];
        switch (next) {
        case 's': result += ' '; break;
        case 't': result += '\t'; break;
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        case '\\': result += '\\'; break;
        case 'x': {
            bool ok = false;
            const int code = i + 2 < stored.size() ? stored.mid(i + 1, 2).toInt(&ok, 16) : 0;
            if (ok) {
                result += char(code);
                i += 2;
            } else {
                result += "\\x";
            }
            break;
        }
        default:
            result += '\\';
            result += next;
        }
    }
    return QString::fromUtf8(result);
}

GnomeLocationDomain::GnomeLocationDomain(QString picturesFolder)
    : picturesFolder_(std::move(picturesFolder))
{
}

std::optional<QString> GnomeLocationDomain::defaultFolder() const
{
    if (picturesFolder_.isEmpty())
        return std::nullopt;
    // Made by the first screenshot: before that, nothing is saved anywhere yet, and a folder that
    // is not there would be offered to the person as if it were.
    const QString folder = QDir::cleanPath(picturesFolder_ + QLatin1Char('/') + screenshotsFolderName());
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

QString GnomeLocationDomain::screenshotsFolderName()
{
    // GNOME Shell names the folder with its own translation of this word.
    const QString name = QString::fromUtf8(::dgettext("gnome-shell", "Screenshots"));
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QStringLiteral("Screenshots");
    return name;
}

std::unique_ptr<ScreenshotLocationDomain> currentScreenshotLocationDomain()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/spectaclerc");
    // An existing spectaclerc selects Spectacle whatever the desktop; only without it does
    // XDG_CURRENT_DESKTOP decide on GNOME.
    if (QFileInfo::exists(config))
        return std::make_unique<SpectacleLocationDomain>(config, pictures);
    if (isGnomeDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        return std::make_unique<GnomeLocationDomain>(pictures);
    return std::make_unique<UnknownLocationDomain>();
}

bool isGnomeDesktop(const QString& currentDesktop)
{
    // The value is a colon-separated list. "ubuntu:GNOME" and "GNOME-Classic" match, regardless of
    // case, while "KDE" does not.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return std::any_of(names.begin(), names.end(), [](const QString& name) {
        return name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0
               || name.startsWith(QLatin1String("GNOME-"), Qt::CaseInsensitive);
    });
}

} // namespace quillfern
