#include "platform/Localization.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quillfern;

namespace {

// One message of a .ts file: a source text with its context, and the catalog's forms of it (none in
// the list lupdate makes of the sources).
struct CatalogText {
    QString context;
    QString source;
    QString disambiguation;
    bool numerus = false;
    QStringList translations;
};

std::vector<CatalogText> readTs(const QString& path)
{
    std::vector<CatalogText> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return texts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            texts.push_back({context, {}, {}, xml.attributes().value(QLatin1String("numerus")) == u"yes", {}});
        } else if (texts.empty()) {
            continue;
        } else if (name == u"source") {
            texts.back().source = xml.readElementText();
        } else if (name == u"comment") {
            texts.back().disambiguation = xml.readElementText();
        } else if ((name == u"translation" && !texts.back().numerus) || name == u"numerusform") {
            const QString form = xml.readElementText();
            if (!form.isEmpty())
                texts.back().translations.append(form);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

// What a person reads for a text, looked up as the program looks it up. A text with a count ("%lld",
// or Qt's "%n") is also read for one and for many, since the count picks a plural form.
QStringList shownForms(const CatalogText& text)
{
    const QByteArray source = text.source.toUtf8();
    if (text.context == QLatin1String(kTranslationContext) && text.disambiguation.isEmpty()) {
        static const QRegularExpression count(QStringLiteral("%([0-9]+\\$)?lld"));
        if (!text.source.contains(count))
            return {localized(source.constData())};
        return {localized(source.constData(), {1LL}), localized(source.constData(), {2LL})};
    }
    const QByteArray context = text.context.toUtf8();
    const QByteArray disambiguation = text.disambiguation.toUtf8();
    const char* comment = disambiguation.isEmpty() ? nullptr : disambiguation.constData();
    if (!text.source.contains(QLatin1String("%n")))
        return {QCoreApplication::translate(context.constData(), source.constData(), comment)};
    return {QCoreApplication::translate(context.constData(), source.constData(), comment, 1),
            QCoreApplication::translate(context.constData(), source.constData(), comment, 2)};
}

// The other platform's name, its parts and its key symbols. Case matters ("apple" may be fruit and
// "MAC" an address), and a name counts only as a word of its own: "Mac" in "Mac’s" and "MacBook"
// counts, in "machine" it does not.
bool namesTheOtherPlatform(const QString& text)
{
    static const QRegularExpression names(
        QString::fromUtf8(R"(\b(?:i?Mac(?!\p{Ll})|(?:macOS|Finder|iCloud|Apple|Dock|VoiceOver|)"
                          R"(System (?:Settings|Preferences))\b)|[⌘⌥⌃⇧])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return names.match(text).hasMatch();
}

std::vector<CatalogText> sourceTexts() { return readTs(QStringLiteral(QUILLFERN_SOURCE_TEXTS)); }
std::vector<CatalogText> englishCatalog() { return readTs(QStringLiteral(QUILLFERN_ENGLISH_CATALOG)); }

bool containsSource(const std::vector<CatalogText>& texts, const char* source)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const CatalogText& text) { return text.source == QString::fromUtf8(source); });
}

} // namespace

TEST(CatalogWording, RecognisesTheOtherPlatformsNamesAsWords)
{
    struct Case {
        const char* text;
        bool names;
    };
    const Case cases[] = {
        {"The image isn’t on this Mac.", true},
        {"This Mac’s disk", true},
        {"a MacBook or an iMac", true},
        {"The macOS filename", true},
        {"open the screenshot in Finder", true},
        {"iCloud Drive", true},
        {"Apple’s safety check", true},
        {"Keep it in the Dock", true},
        {"Change it in System Settings", true},
        {"read by VoiceOver", true},
        {"Change it in Screenshot (⇧⌘5) › Options", true},
        {"⌥Delete", true},
        {"No local model server on this machine", false},
        {"a Macro, the MAC address, pineapple", false},
        {"Docker and docked windows", false},
        {"Open the file manager", false},
        {"Super+Ctrl+Shift+B", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesTheOtherPlatform(QString::fromUtf8(c.text)), c.names) << c.text;
}

TEST(CatalogWording, EveryCatalogEntryIsWhatTheProgramLooksUp)
{
    // The catalog the program installs is this file: each entry comes back as written. Without it,
    // every key would be shown as itself and the wording test below would read the keys.
    const auto catalog = englishCatalog();
    ASSERT_FALSE(catalog.empty());
    for (const CatalogText& entry : catalog) {
        SCOPED_TRACE(entry.source.toStdString());
        const QByteArray context = entry.context.toUtf8();
        const QByteArray source = entry.source.toUtf8();
        const QByteArray disambiguation = entry.disambiguation.toUtf8();
        const char* comment = disambiguation.isEmpty() ? nullptr : disambiguation.constData();
        const auto lookUp = [&](int n) { return QCoreApplication::translate(context, source, comment, n); };
        if (entry.numerus) {
            ASSERT_EQ(entry.translations.size(), 2) << "English has a singular and a plural form";
            EXPECT_EQ(lookUp(1), entry.translations[0]);
            EXPECT_EQ(lookUp(2), entry.translations[1]);
        } else {
            ASSERT_EQ(entry.translations.size(), 1);
            EXPECT_EQ(lookUp(-1), entry.translations[0]);
        }
    }
}

TEST(CatalogWording, NoShownTextNamesTheOtherPlatform)
{
    const auto sources = sourceTexts();
    // The list really is the program's: it holds texts of several folders, among them texts whose
    // keys name the other platform, which only the catalog keeps from being shown.
    ASSERT_TRUE(containsSource(sources, "The macOS filename"));
    ASSERT_TRUE(containsSource(sources, "Include Command, Control, or Option."));
    ASSERT_TRUE(containsSource(sources, "Choose a screenshot folder"));

    std::vector<CatalogText> texts = sources;
    const auto catalog = englishCatalog();
    texts.insert(texts.end(), catalog.begin(), catalog.end());
    for (const CatalogText& text : texts) {
        for (const QString& shown : shownForms(text)) {
            EXPECT_FALSE(namesTheOtherPlatform(shown))
                << "\"" << shown.toStdString() << "\" (key \"" << text.source.toStdString() << "\", context "
                << text.context.toStdString()
                << ") names the other platform: give it a Linux wording in resources/translations/quillfern_en.ts";
        }
    }
}
