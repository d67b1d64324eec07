/*
 * These tests check how a ScreenshotItem is written to and read from JSON, and the values derived
 * from it. decodeRecord must accept optional, null, legacy and unknown keys in defined ways and
 * refuse ill-typed or missing required ones; encodeRecord must write keys in a fixed order, with
 * URLs, dates and the largest 64-bit file number coming back exact. Further tests cover equality
 * and hashing over every field, display names under each naming choice, and the raw value and
 * label tables. recordWith builds each case from a valid four-key record, and tryDecode turns a
 * refusal into none.
 */
#include "platform/JsonCoding.h"
#include "records/OperationError.h"
#include "records/ScreenshotItem.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace quillfern;
using quillfern::json::Json;
using quillfern::testing::RecordBuilder;

namespace {

// Bad JSON records a test failure but yields an empty Json, so the calling test can go on and
// report more.
Json parsed(const char* text)
{
    auto value = json::parse(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value ? *value : Json();
}

// A valid record object with `extra` members added (or replacing the base ones).
Json recordWith(const char* extra)
{
    // The four keys here are the ones the refusal test shows are required; the escaped slashes in
    // "url" read as plain slashes.
    Json object = parsed(R"({"id":"5C0EE200-0000-4000-8000-000000000001","url":"file:\/\/\/tmp\/Shot.png",
                            "createdAt":787399200.5,"state":"pending"})");
    const Json members = parsed(extra);
    for (const auto& [key, value] : members.items())
        object[key] = value;
    return object;
}

std::optional<ScreenshotItem> tryDecode(const Json& object)
{
    // Only RecordDecodeError becomes none; any other exception still escapes and fails the test.
    try {
        return decodeRecord(object);
    } catch (const RecordDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(ScreenshotItemCoding, DecodesOptionalAndLegacyKeys)
{
    struct Case {
        const char* name;
        const char* extra;
        std::function<void(const ScreenshotItem&)> check;
    };
    const Case cases[] = {
        {"unknown failure string is other", R"({"analysisFailure":"somethingNew"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.analysisFailure, AnalysisFailureCode::other); }},
        {"known failure string", R"({"analysisFailure":"tooMuchContent"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.analysisFailure, AnalysisFailureCode::tooMuchContent); }},
        {"empty legacy note is other", R"({"analysisNote":""})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.analysisFailure, AnalysisFailureCode::other); }},
        {"failure wins over note", R"({"analysisFailure":"busy","analysisNote":"x"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.analysisFailure, AnalysisFailureCode::busy); }},
        {"null failure falls back to note", R"({"analysisFailure":null,"analysisNote":"x"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.analysisFailure, AnalysisFailureCode::other); }},
        {"no failure at all", R"({})", [](const ScreenshotItem& item) { EXPECT_FALSE(item.analysisFailure); }},
        {"empty identity object falls back to the legacy number", R"({"fileIdentity":{},"fileIdentifier":42})",
         [](const ScreenshotItem& item) {
             // An empty "fileIdentity" object gives way to the legacy "fileIdentifier", producing
             // an identity with only the file number set.
             ASSERT_TRUE(item.fileIdentity);
             EXPECT_EQ(*item.fileIdentity, (FileIdentity{std::nullopt, 42, std::nullopt, std::nullopt}));
             EXPECT_FALSE(item.fileIdentity->isComplete());
             // An incomplete identity never matches, not even itself.
             EXPECT_FALSE(item.fileIdentity->matches(*item.fileIdentity));
         }},
        {"valid identity wins over the legacy number",
         R"({"fileIdentity":{"file":7,"volume":"v","size":3,"creationDate":1.25},"fileIdentifier":42})",
         [](const ScreenshotItem& item) {
             EXPECT_EQ(item.fileIdentity, (FileIdentity{QStringLiteral("v"), 7, Date{1.25}, 3}));
         }},
        {"ill-typed identity member makes the identity absent", R"({"fileIdentity":{"file":7,"size":"big"}})",
         [](const ScreenshotItem& item) { EXPECT_FALSE(item.fileIdentity); }},
        {"fractional file number makes the identity absent", R"({"fileIdentity":{"file":1.5}})",
         [](const ScreenshotItem& item) { EXPECT_FALSE(item.fileIdentity); }},
        {"largest file number is exact", R"({"fileIdentity":{"file":18446744073709551615}})",
         [](const ScreenshotItem& item) {
             ASSERT_TRUE(item.fileIdentity);
             // The full 64-bit maximum must come back exact, which a double could not hold.
             EXPECT_EQ(item.fileIdentity->file, std::numeric_limits<std::uint64_t>::max());
         }},
        {"unknown capture kind is absent", R"({"captureKind":"portal"})",
         [](const ScreenshotItem& item) { EXPECT_FALSE(item.captureKind); }},
        {"known capture kind", R"({"captureKind":"selection"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.captureKind, CaptureKind::selection); }},
        {"a Trash under way", R"({"pendingDisposal":"trash"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.pendingDisposal, ScreenshotItem::Disposal::trash); }},
        {"a deletion under way", R"({"pendingDisposal":"delete"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.pendingDisposal, ScreenshotItem::Disposal::deletion); }},
        {"a step this version does not know is left alone", R"({"pendingDisposal":"shred"})",
         [](const ScreenshotItem& item) { EXPECT_FALSE(item.pendingDisposal); }},
        {"a typed name under way", R"({"pendingName":"Receipt"})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.pendingName, QStringLiteral("Receipt")); }},
        {"older files have no step under way", R"({})",
         [](const ScreenshotItem& item) {
             EXPECT_FALSE(item.pendingDisposal);
             EXPECT_FALSE(item.pendingName);
         }},
        {"nulls are absent", R"({"expiresAt":null,"suggestedName":null,"fileBookmark":null,"captureKind":null})",
         [](const ScreenshotItem& item) {
             EXPECT_FALSE(item.expiresAt);
             EXPECT_FALSE(item.suggestedName);
             EXPECT_FALSE(item.fileBookmark);
             EXPECT_FALSE(item.captureKind);
         }},
        {"lower-case uuid and unescaped slash", R"({"id":"5c0ee200-0000-4000-8000-00000000000a","url":"file:///a/b.png"})",
         [](const ScreenshotItem& item) {
             EXPECT_EQ(item.id, RecordBuilder::uuid(10));
             EXPECT_EQ(item.url.toLocalFile(), QStringLiteral("/a/b.png"));
         }},
        {"integer date", R"({"createdAt":5})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.createdAt, Date{5.0}); }},
        {"unknown keys are ignored", R"({"somethingElse":[1,2,3]})",
         [](const ScreenshotItem& item) { EXPECT_EQ(item.state, ScreenshotItem::State::pending); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = tryDecode(recordWith(c.extra));
        ASSERT_TRUE(item);
        c.check(*item);
    }
}

TEST(ScreenshotItemCoding, RefusesUndecodableRecords)
{
    // Each member added here makes the whole record undecodable: a braced id, an empty or
    // non-string url, an unknown or null state, wrong types, and legacy file numbers that are
    // negative, fractional or past 64 bits. Unknown strings in captureKind or pendingDisposal only
    // leave the field absent, but a non-string value refuses the record.
    const char* const cases[] = {
        R"({"id":null})",
        R"({"id":"{5C0EE200-0000-4000-8000-000000000001}"})",
        R"({"url":""})",
        R"({"url":5})",
        R"({"createdAt":"yesterday"})",
        R"({"state":"archived"})",
        R"({"state":null})",
        R"({"expiresAt":"soon"})",
        R"({"suggestedName":5})",
        R"({"analysisRetryable":"yes"})",
        R"({"sourceItemID":"not-a-uuid"})",
        R"({"fileBookmark":"AQI"})",
        R"({"fileBookmark":"@@@@"})",
        R"({"arrivedFromElsewhere":1})",
        R"({"captureKind":3})",
        R"({"pendingDisposal":1})",
        R"({"pendingName":5})",
        R"({"analysisFailure":false})",
        R"({"analysisNote":7})",
        R"({"fileIdentifier":-1})",
        R"({"fileIdentifier":1.5})",
        R"({"fileIdentifier":18446744073709551616})",
        R"({"fileIdentity":"x","fileIdentifier":"42"})",
    };
    for (const char* extra : cases)
        EXPECT_FALSE(tryDecode(recordWith(extra))) << extra;

    // Removing any one of the four base keys must refuse the record.
    for (const char* key : {"id", "url", "createdAt", "state"}) {
        Json object = recordWith("{}");
        object.erase(key);
        EXPECT_FALSE(tryDecode(object)) << "without " << key;
    }
    // A JSON array is not a record object.
    EXPECT_FALSE(tryDecode(parsed("[1]")));
}

TEST(ScreenshotItemCoding, BareRecordWritesExactlyFourKeys)
{
    const ScreenshotItem item = RecordBuilder().build();
    const Json encoded = encodeRecord(item);
    std::vector<std::string> keys;
    for (const auto& [key, value] : encoded.items())
        keys.push_back(key);
    // A record with no optional fields writes only the four required keys, in this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "url", "createdAt", "state"}));
    const std::string id = encoded["id"].get<std::string>();
    EXPECT_EQ(id.size(), 36u);
    // The id is written as 36 upper-case characters without braces.
    EXPECT_EQ(QString::fromStdString(id), item.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(ScreenshotItemCoding, EveryFieldSurvivesTheRoundTripInFieldOrder)
{
    const ScreenshotItem item =
        RecordBuilder().withEveryField().path(QStringLiteral("/tmp/quillfern-test/Screenshot 2026-12-14 at 10.00.00.png")).build();
    const QByteArray text = json::serialize(encodeRecord(item));
    // Slashes are written escaped and spaces as %20; no optional key is written as null; the
    // largest file number appears in full.
    EXPECT_TRUE(text.contains(R"(file:\/\/\/tmp\/quillfern-test\/Screenshot%202026-12-14%20at%2010.00.00.png)"))
        << text.constData();
    EXPECT_FALSE(text.contains("null"));
    EXPECT_TRUE(text.contains("18446744073709551615"));

    const auto reparsed = json::parse(text);
    ASSERT_TRUE(reparsed);
    std::vector<std::string> keys;
    for (const auto& [key, value] : reparsed->items())
        keys.push_back(key);
    // Keys are written in field order, so re-encoding an unchanged record gives the same text.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "url", "createdAt", "state", "expiresAt", "suggestedName",
                                              "recognizedText", "imageDescription", "analysisFailure",
                                              "analysisRetryable", "sourceItemID", "fileBookmark", "fileIdentity",
                                              "arrivedFromElsewhere", "captureKind"}));
    EXPECT_EQ(decodeRecord(*reparsed), item);
}

TEST(ScreenshotItemCoding, StepsUnderWayFollowEveryOtherKey)
{
    ScreenshotItem item = RecordBuilder().withEveryField().build();
    item.pendingDisposal = ScreenshotItem::Disposal::deletion;
    item.pendingName = QStringLiteral("Receipt");
    const Json encoded = encodeRecord(item);
    std::vector<std::string> keys;
    for (const auto& [key, value] : encoded.items())
        keys.push_back(key);
    ASSERT_GE(keys.size(), 2u);
    // The keys of steps under way come after every other key, and the deletion step is stored as
    // "delete".
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"captureKind", "pendingDisposal", "pendingName"}));
    EXPECT_EQ(encoded["pendingDisposal"], "delete");
    EXPECT_EQ(decodeRecord(encoded), item);
}

// Odd URLs, made from a path by the program or found as text in a file: each is stored as the
// text that earlier versions wrote, and loading, saving and loading again gives an equal record.
TEST(ScreenshotItemCoding, OddUrlsSurviveLoadSaveLoad)
{
    struct Case {
        const char* name;
        QString path;       // the URL is made from this path, or
        const char* text;   // read from this text in the file
        const char* stored; // the URL text after a save
        QString localFile;
    };
    const Case cases[] = {
        {"space", "/tmp/with space.png", nullptr, "file:///tmp/with%20space.png", "/tmp/with space.png"},
        {"hash", "/tmp/hash#tag.png", nullptr, "file:///tmp/hash%23tag.png", "/tmp/hash#tag.png"},
        {"percent", "/tmp/100% sure.png", nullptr, "file:///tmp/100%25%20sure.png", "/tmp/100% sure.png"},
        {"question mark", "/tmp/what?.png", nullptr, "file:///tmp/what%3F.png", "/tmp/what?.png"},
        {"non-ASCII", "/tmp/Café 日本.png", nullptr, "file:///tmp/Caf%C3%A9%20%E6%97%A5%E6%9C%AC.png",
         "/tmp/Café 日本.png"},
        {"escape-like name", "/tmp/a%20b.png", nullptr, "file:///tmp/a%2520b.png", "/tmp/a%20b.png"},
        {"every odd character", "/tmp/#?%&;=+ #ü.png", nullptr,
         "file:///tmp/%23%3F%25&;=+%20%23%C3%BC.png", "/tmp/#?%&;=+ #ü.png"},
        // A "#" after the fragment's own "#" reads back as an escape once written.
        {"second hash in the fragment", {}, "file:///tmp/a#b#c.png", "file:///tmp/a#b%23c.png", "/tmp/a"},
        {"hashes only", {}, "file:///tmp/x##", "file:///tmp/x#%23", "/tmp/x"},
        {"query and fragment", {}, "file:///tmp/a?b#c?d", "file:///tmp/a?b#c?d", "/tmp/a"},
        {"empty fragment", {}, "file:///tmp/x#", "file:///tmp/x#", "/tmp/x"},
        {"escaped hash", {}, "file:///tmp/a%23b%23c.png", "file:///tmp/a%23b%23c.png", "/tmp/a#b#c.png"},
        {"raw non-ASCII", {}, "file:///tmp/ü.png", "file:///tmp/%C3%BC.png", "/tmp/ü.png"},
        {"lower-case escapes", {}, "file:///tmp/%c3%bc%7e.png", "file:///tmp/%C3%BC~.png", "/tmp/ü~.png"},
        {"escaped escape", {}, "file:///tmp/a%2523.png", "file:///tmp/a%2523.png", "/tmp/a%23.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScreenshotItem> loaded;
        if (c.text) {
            Json object = recordWith("{}");
            object["url"] = c.text;
            loaded = tryDecode(object);
        } else {
            const ScreenshotItem made = RecordBuilder().path(c.path).build();
            loaded = tryDecode(encodeRecord(made));
            ASSERT_TRUE(loaded);
            EXPECT_EQ(*loaded, made);
        }
        ASSERT_TRUE(loaded);
        const QByteArray saved = json::serialize(encodeRecord(*loaded));
        const auto reparsed = json::parse(saved);
        ASSERT_TRUE(reparsed);
        // Saving normalizes the URL text: raw non-ASCII becomes upper-case escapes, a lower-case
        // "%7e" becomes "~", and a '#' after the fragment's own '#' is escaped. Text after the
        // first '#' is a fragment, which is why "/tmp/a#b#c.png" opens "/tmp/a".
        EXPECT_EQ((*reparsed)["url"].get<std::string>(), c.stored);
        const auto reloaded = tryDecode(*reparsed);
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(*reloaded, *loaded) << saved.constData();
        // A second save must give the same bytes as the first, so the stored text is settled after
        // one load and save.
        EXPECT_EQ(json::serialize(encodeRecord(*reloaded)), saved);
        EXPECT_EQ(reloaded->url.toLocalFile(), c.localFile);
    }
}

TEST(ScreenshotItemCoding, DatesComeBackIdentical)
{
    // Fractions with no exact binary form, a negative, a tiny and a large value, and a whole
    // number; each must decode bit for bit equal.
    const double dates[] = {0.1, 1.0 / 3.0, 787399200.123456789, -1.5, 1e-300, 4e15 + 0.5, 787399200.0};
    for (const double seconds : dates) {
        const ScreenshotItem item = RecordBuilder().createdAt(Date{seconds}).expiresAt(Date{seconds}).build();
        const auto reparsed = json::parse(json::serialize(encodeRecord(item)));
        ASSERT_TRUE(reparsed);
        EXPECT_EQ(decodeRecord(*reparsed).createdAt.secondsSinceReferenceDate, seconds);
    }
}

TEST(ScreenshotItem, EqualityAndHashCoverEveryField)
{
    const ScreenshotItem base = RecordBuilder().withEveryField().build();
    EXPECT_EQ(qHash(base), qHash(ScreenshotItem(base)));
    // One change per field, in field order; the failure message gives the index n. Setting an
    // empty string or byte array still differs from the base's value, and changing fileIdentity's
    // size relies on withEveryField having set an identity.
    const std::function<void(ScreenshotItem&)> changes[] = {
        [](ScreenshotItem& i) { i.id = RecordBuilder::uuid(999); },
        [](ScreenshotItem& i) { i.url = QUrl::fromLocalFile(QStringLiteral("/other.png")); },
        [](ScreenshotItem& i) { i.createdAt = Date{1.0}; },
        [](ScreenshotItem& i) { i.state = ScreenshotItem::State::permanent; },
        [](ScreenshotItem& i) { i.expiresAt.reset(); },
        [](ScreenshotItem& i) { i.suggestedName = QString(); },
        [](ScreenshotItem& i) { i.recognizedText.reset(); },
        [](ScreenshotItem& i) { i.imageDescription = QStringLiteral("x"); },
        [](ScreenshotItem& i) { i.analysisFailure = AnalysisFailureCode::other; },
        [](ScreenshotItem& i) { i.analysisRetryable = false; },
        [](ScreenshotItem& i) { i.sourceItemID.reset(); },
        [](ScreenshotItem& i) { i.fileBookmark = QByteArray(); },
        [](ScreenshotItem& i) { i.fileIdentity->size = 1; },
        [](ScreenshotItem& i) { i.arrivedFromElsewhere.reset(); },
        [](ScreenshotItem& i) { i.captureKind = CaptureKind::display; },
        [](ScreenshotItem& i) { i.pendingDisposal = ScreenshotItem::Disposal::trash; },
        [](ScreenshotItem& i) { i.pendingName = QStringLiteral("Receipt"); },
    };
    for (size_t n = 0; n < std::size(changes); ++n) {
        ScreenshotItem changed = base;
        changes[n](changed);
        EXPECT_NE(changed, base) << "field " << n;
        // Both equality and qHash must notice each single-field change.
        EXPECT_NE(qHash(changed), qHash(base)) << "field " << n;
    }
}

TEST(ScreenshotItem, DisplayName)
{
    struct Case {
        ScreenshotNaming naming;
        std::optional<QString> description;
        std::optional<QString> suggestion;
        QString expected;
    };
    // The suggestion is used only under suggested naming, with both a description and a suggestion
    // present, and after sanitizing: "Build: error" becomes "Build error", and a suggestion that
    // sanitizes to nothing falls back. The fallback is the file name without its last extension,
    // "Shot.v2".
    const Case cases[] = {
        {ScreenshotNaming::suggested, QStringLiteral("d"), QStringLiteral("Build: error"), QStringLiteral("Build error")},
        {ScreenshotNaming::original, QStringLiteral("d"), QStringLiteral("Build error"), QStringLiteral("Shot.v2")},
        {ScreenshotNaming::suggested, std::nullopt, QStringLiteral("Build error"), QStringLiteral("Shot.v2")},
        {ScreenshotNaming::suggested, QStringLiteral("d"), std::nullopt, QStringLiteral("Shot.v2")},
        {ScreenshotNaming::suggested, QStringLiteral("d"), QStringLiteral("/:*?. "), QStringLiteral("Shot.v2")},
    };
    for (const Case& c : cases) {
        ScreenshotItem item = RecordBuilder().path(QStringLiteral("/tmp/Shot.v2.png")).build();
        item.imageDescription = c.description;
        item.suggestedName = c.suggestion;
        EXPECT_EQ(item.displayName(c.naming), c.expected);
    }
    // A name that is only a leading period keeps it, since ".hidden" has no extension to remove.
    EXPECT_EQ(RecordBuilder().path(QStringLiteral("/tmp/.hidden")).build().displayName(ScreenshotNaming::original),
              QStringLiteral(".hidden"));
}

TEST(ScreenshotItem, StoredStringsAndLabels)
{
    EXPECT_EQ(statusLabel(ScreenshotItem::State::pending), QStringLiteral("Pending decision"));
    EXPECT_EQ(RecordBuilder().state(ScreenshotItem::State::permanent).build().statusLabel(), QStringLiteral("Saved"));
    EXPECT_EQ(label(CaptureKind::display), QStringLiteral("Entire screen"));
    EXPECT_EQ(label(CaptureKind::selection), QStringLiteral("Selected portion"));
    // Every state, capture kind and failure code must map to a raw value that maps back to itself;
    // raw values are case-sensitive and an empty one maps to nothing.
    for (const auto state : kAllScreenshotStates)
        EXPECT_EQ(stateFromRawValue(rawValue(state)), state);
    for (const auto kind : kAllCaptureKinds)
        EXPECT_EQ(captureKindFromRawValue(rawValue(kind)), kind);
    for (const auto code : kAllAnalysisFailureCodes)
        EXPECT_EQ(analysisFailureCodeFromRawValue(rawValue(code)), code);
    EXPECT_EQ(rawValue(AnalysisFailureCode::appleIntelligenceNotEnabled), QStringLiteral("appleIntelligenceNotEnabled"));
    EXPECT_FALSE(stateFromRawValue(QStringLiteral("Pending")));
    EXPECT_FALSE(captureKindFromRawValue(QString()));
    EXPECT_EQ(errorDescription(OperationError::destinationExists),
              QStringLiteral("A file already exists with that name. Choose a different name to avoid replacing it."));
}

TEST(AnalysisFailureCode, MapsToTheErrorItStandsFor)
{
    using R = AnalysisError::Unavailability;
    const std::pair<AnalysisFailureCode, AnalysisError> cases[] = {
        {AnalysisFailureCode::appleIntelligenceNotEnabled, AnalysisError::unavailable(R::appleIntelligenceNotEnabled)},
        {AnalysisFailureCode::modelNotReady, AnalysisError::unavailable(R::modelNotReady)},
        {AnalysisFailureCode::deviceNotEligible, AnalysisError::unavailable(R::deviceNotEligible)},
        {AnalysisFailureCode::contentBlocked, AnalysisError::contentBlocked()},
        {AnalysisFailureCode::busy, AnalysisError::busy()},
        {AnalysisFailureCode::tooMuchContent, AnalysisError::tooMuchContent()},
        {AnalysisFailureCode::unsupportedLanguage, AnalysisError::unsupportedLanguage()},
        {AnalysisFailureCode::invalidResponse, AnalysisError::invalidResponse()},
        {AnalysisFailureCode::other, AnalysisError::other(true)},
    };
    // Each stored failure code maps to the AnalysisError it names, with other mapping to
    // other(true).
    for (const auto& [code, error] : cases)
        EXPECT_EQ(analysisError(code), error) << rawValue(code).toStdString();
    // The extra arguments take part in equality: busy with a date differs from busy without one,
    // and other(false) from other(true).
    EXPECT_NE(AnalysisError::busy(Date{1.0}), AnalysisError::busy());
    EXPECT_NE(AnalysisError::other(false), AnalysisError::other(true));
}
