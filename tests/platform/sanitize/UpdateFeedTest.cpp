/*
 * Tests the update feed checks: an Ed25519 signature over the feed's exact bytes, the decoding of
 * the public key setting, and the parsing of the JSON feed into a release. The parsing tests also
 * cover the refusal text that names the faulty field. read() is expected to combine the signature
 * check with parse, and isUpdateFor compares builds. Each test runs a table of cases against one
 * static entry point and reports the case name on failure.
 */
#include "platform/UpdateFeed.h"
#include "support/Ed25519TestKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace quillfern;
using quillfern::testing::Ed25519TestKey;

namespace {

// The signed bytes every signature case starts from; flipped() and the byte cases index into it.
const QByteArray kFeed =
    R"({"version":"1.5","build":42,"url":"https:\/\/quillfern.example\/download.html","notes":"Faster popup."})";

// Takes a copy and XORs the low bit of the byte at index at, e.g. the leading '{' (0x7B) of kFeed
// becomes 'z' (0x7A).
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

} // namespace

TEST(UpdateFeed, OnlyTheSignatureOfOurKeyOverTheExactBytesHolds)
{
    const Ed25519TestKey key;
    const Ed25519TestKey other;
    // Signs exactly kFeed, so each case below changes just one of the feed, the signature file or
    // the key.
    const QByteArray signature = key.sign(kFeed);
    struct Case {
        const char* name;
        QByteArray feed;
        QByteArray signatureFile;
        QByteArray publicKey;
        bool valid;
    };
    // Spaces and line breaks around the Base64 text are accepted, but not a break inside it. The
    // text is refused when unpadded or over 1 KiB, when it decodes to anything but 64 bytes, or
    // when the key is not 32 bytes.
    const Case cases[] = {
        {"valid", kFeed, signature.toBase64(), key.publicKey(), true},
        {"valid with a final line break", kFeed, signature.toBase64() + "\n", key.publicKey(), true},
        {"valid with space around", kFeed, "  " + signature.toBase64() + "\r\n", key.publicKey(), true},
        {"first feed byte flipped", flipped(kFeed, 0), signature.toBase64(), key.publicKey(), false},
        {"a feed byte flipped", flipped(kFeed, 30), signature.toBase64(), key.publicKey(), false},
        {"last feed byte flipped", flipped(kFeed, kFeed.size() - 1), signature.toBase64(), key.publicKey(), false},
        {"a byte added", kFeed + "\n", signature.toBase64(), key.publicKey(), false},
        {"a byte taken", kFeed.chopped(1), signature.toBase64(), key.publicKey(), false},
        {"signature bit flipped", kFeed, flipped(signature, 10).toBase64(), key.publicKey(), false},
        {"signed by another key", kFeed, other.sign(kFeed).toBase64(), key.publicKey(), false},
        {"checked with another key", kFeed, signature.toBase64(), other.publicKey(), false},
        {"signature of 63 bytes", kFeed, signature.left(63).toBase64(), key.publicKey(), false},
        {"signature of 65 bytes", kFeed, (signature + 'x').toBase64(), key.publicKey(), false},
        {"empty signature file", kFeed, "", key.publicKey(), false},
        {"signature raw, not Base64", kFeed, signature, key.publicKey(), false},
        {"Base64 without padding", kFeed, signature.toBase64(QByteArray::OmitTrailingEquals), key.publicKey(), false},
        // A random signature may hold neither '+' nor '/', and then both alphabets spell it alike.
        {"URL alphabet", kFeed, signature.toBase64(QByteArray::Base64UrlEncoding), key.publicKey(),
         signature.toBase64(QByteArray::Base64UrlEncoding) == signature.toBase64()},
        {"line break inside", kFeed, signature.toBase64().insert(40, '\n'), key.publicKey(), false},
        {"not Base64", kFeed, "not a signature at all!!", key.publicKey(), false},
        {"signature file over 1 KiB", kFeed, signature.toBase64() + QByteArray(1024, ' '), key.publicKey(), false},
        {"key of 31 bytes", kFeed, signature.toBase64(), key.publicKey().left(31), false},
        {"key of 33 bytes", kFeed, signature.toBase64(), key.publicKey() + 'x', false},
        {"no key", kFeed, signature.toBase64(), {}, false},
    };
    // The feed and key are raw bytes, while the signature file is the Base64 text as it would be
    // stored.
    for (const Case& c : cases)
        EXPECT_EQ(UpdateFeed::isSignatureValid(c.feed, c.signatureFile, c.publicKey), c.valid) << c.name;
}

TEST(UpdateFeed, PublicKeySettingIsTheBase64OfExactly32Bytes)
{
    const Ed25519TestKey key;
    struct Case {
        const char* name;
        QByteArray setting;
        bool valid;
    };
    // Stricter than the signature file: a trailing line break or missing padding makes the setting
    // invalid.
    const Case cases[] = {
        {"key", key.publicKeyBase64(), true},
        {"empty", "", false},
        {"31 bytes", key.publicKey().left(31).toBase64(), false},
        {"33 bytes", (key.publicKey() + 'x').toBase64(), false},
        {"without padding", key.publicKey().toBase64(QByteArray::OmitTrailingEquals), false},
        {"with a line break", key.publicKeyBase64() + "\n", false},
        {"not Base64", QByteArray(44, '*'), false},
    };
    for (const Case& c : cases) {
        // An accepted setting must decode to exactly the raw key bytes, not just to some 32 bytes.
        const auto decoded = UpdateFeed::decodePublicKey(c.setting);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.name;
        if (decoded) {
            EXPECT_EQ(*decoded, key.publicKey()) << c.name;
        }
    }
}

TEST(UpdateFeed, ReadsOnlyAWellFormedRelease)
{
    const QByteArray page = R"("url":"https://quillfern.example/download.html")";
    // A feed with `fields` after its version and build; `page` unless the fields name a url.
    const auto feed = [&](const QByteArray& fields, bool withPage = true) {
        return "{" + fields + (withPage ? "," + page : QByteArray()) + "}";
    };
    // 8 * 1024 = 8192 'n' characters sit at the notes limit and are accepted; notesOver has 8193
    // and is refused.
    const QByteArray notes8k = "\"" + QByteArray(8 * 1024, 'n') + "\"";
    const QByteArray notesOver = "\"" + QByteArray(8 * 1024 + 1, 'n') + "\"";
    // 8 KiB of UTF-8 in two-byte characters.
    const QByteArray wideNotes = "\"" + QByteArray("\xc3\xa9\xc3\xa9").repeated(2 * 1024) + "\"";
    // 64 characters are the longest version accepted, and 65 are refused.
    const QByteArray version64 = "\"" + QByteArray(64, '9') + "\"";
    const QByteArray version65 = "\"" + QByteArray(65, '9') + "\"";
    // An ignored key padded with kMaxFeedBytes spaces pushes the document past the size limit
    // while every known field stays valid.
    const QByteArray padding = ",\"padding\":\"" + QByteArray(UpdateFeed::kMaxFeedBytes, ' ') + "\"";

    struct Case {
        const char* name;
        QByteArray feed;
        bool valid;
    };
    // Grouped by field: the first word of each name is the field whose refusal is expected, and
    // other names expect a refusal of the whole document.
    const Case cases[] = {
        {"minimal", feed(R"("version":"1.5","build":42)"), true},
        {"with notes", feed(R"("version":"1.5","build":42,"notes":"Line one.\nLine two.")"), true},
        {"unknown keys ignored", feed(R"("version":"1.5","build":42,"channel":"beta","extra":{"a":[1,2]})"), true},
        {"keys in another order", "{" + page + R"(,"build":42,"version":"1.5")" + "}", true},
        {"escaped slashes", R"({"version":"1.5","build":42,"url":"https:\/\/quillfern.example\/d"})", true},
        // The document.
        {"not JSON", "version 1.5", false},
        {"empty", "", false},
        {"an array", "[" + feed(R"("version":"1.5","build":42)") + "]", false},
        {"a string", R"("1.5")", false},
        {"null", "null", false},
        {"cut off", feed(R"("version":"1.5","build":42)").chopped(1), false},
        {"two documents", feed(R"("version":"1.5","build":42)").repeated(2), false},
        {"bad UTF-8", feed("\"version\":\"1.5\xff\",\"build\":42"), false},
        {"nested too deep", feed(R"("version":"1.5","build":42,"x":)" + QByteArray(100, '[') + QByteArray(100, ']')),
         false},
        {"over 64 KiB", feed(R"("version":"1.5","build":42)" + padding), false},
        // "version".
        {"version missing", feed(R"("build":42)"), false},
        {"version empty", feed(R"("version":"","build":42)"), false},
        {"version of 64 characters", feed(R"("version":)" + version64 + R"(,"build":42)"), true},
        {"version of 65 characters", feed(R"("version":)" + version65 + R"(,"build":42)"), false},
        {"version of 64 wide characters", feed("\"version\":\"" + QByteArray("\xf0\x9f\x90\xa6").repeated(64) + "\",\"build\":42"),
         true},
        {"version a number", feed(R"("version":1.5,"build":42)"), false},
        {"version null", feed(R"("version":null,"build":42)"), false},
        {"version with a bell", feed(R"("version":"1.5\u0007","build":42)"), false},
        {"version with a line break", feed(R"("version":"1.5\nnow free","build":42)"), false},
        {"version with a tab", feed(R"("version":"1.5\t","build":42)"), false},
        {"version with NUL", feed(R"("version":"1.5\u0000","build":42)"), false},
        {"version with DEL", feed(R"("version":"1.5\u007f","build":42)"), false},
        {"version turned around", feed(R"("version":"1.5\u202egpj","build":42)"), false},
        {"version with a line separator", feed(R"("version":"1.5\u2028","build":42)"), false},
        {"version with spaces and letters", feed(R"x("version":"1.5 (beta 2)","build":42)x"), true},
        // "build".
        {"build missing", feed(R"("version":"1.5")"), false},
        {"build a string", feed(R"("version":"1.5","build":"42")"), false},
        {"build 1.5", feed(R"("version":"1.5","build":1.5)"), false},
        {"build 42.0", feed(R"("version":"1.5","build":42.0)"), false},
        {"build 4e1", feed(R"("version":"1.5","build":4e1)"), false},
        {"build 0", feed(R"("version":"1.5","build":0)"), false},
        {"build -1", feed(R"("version":"1.5","build":-1)"), false},
        {"build 1", feed(R"("version":"1.5","build":1)"), true},
        {"build 2^64-1", feed(R"("version":"1.5","build":18446744073709551615)"), true},
        {"build 2^64", feed(R"("version":"1.5","build":18446744073709551616)"), false},
        {"build true", feed(R"("version":"1.5","build":true)"), false},
        {"build null", feed(R"("version":"1.5","build":null)"), false},
        // "url".
        {"url missing", feed(R"("version":"1.5","build":42)", false), false},
        {"url http", feed(R"("version":"1.5","build":42,"url":"http://quillfern.example/d")", false), false},
        {"url file", feed(R"("version":"1.5","build":42,"url":"file:///tmp/installer.sh")", false), false},
        {"url javascript", feed(R"x("version":"1.5","build":42,"url":"javascript:alert(1)")x", false), false},
        {"url data", feed(R"("version":"1.5","build":42,"url":"data:text/html,hi")", false), false},
        {"url relative", feed(R"("version":"1.5","build":42,"url":"/download.html")", false), false},
        {"url without scheme", feed(R"("version":"1.5","build":42,"url":"//quillfern.example/d")", false), false},
        {"url empty", feed(R"("version":"1.5","build":42,"url":"")", false), false},
        {"url without host", feed(R"("version":"1.5","build":42,"url":"https:download.html")", false), false},
        {"url with credentials", feed(R"("version":"1.5","build":42,"url":"https://quillfern.example@evil.example/")", false),
         false},
        {"url with a space", feed(R"("version":"1.5","build":42,"url":"https://quillfern.example/a b")", false), false},
        {"url a number", feed(R"("version":"1.5","build":42,"url":7)", false), false},
        {"url in capitals", feed(R"("version":"1.5","build":42,"url":"HTTPS://QUILLFERN.EXAMPLE/D")", false), true},
        {"url with query and port", feed(R"("version":"1.5","build":42,"url":"https://quillfern.example:8443/d?v=1.5")", false),
         true},
        // "notes".
        {"notes of 8 KiB", feed(R"("version":"1.5","build":42,"notes":)" + notes8k), true},
        {"notes over 8 KiB", feed(R"("version":"1.5","build":42,"notes":)" + notesOver), false},
        {"notes of 8 KiB in two-byte characters", feed(R"("version":"1.5","build":42,"notes":)" + wideNotes), true},
        {"notes empty", feed(R"("version":"1.5","build":42,"notes":"")"), true},
        {"notes null", feed(R"("version":"1.5","build":42,"notes":null)"), false},
        {"notes a number", feed(R"("version":"1.5","build":42,"notes":3)"), false},
        {"notes a list", feed(R"("version":"1.5","build":42,"notes":["a","b"])"), false},
        {"notes rich text", feed(R"("version":"1.5","build":42,"notes":"<b>bold</b> <img src=x>")"), true},
    };
    for (const Case& c : cases) {
        // parse and parseExplained must agree, and the refusal is empty exactly when a release is
        // returned.
        EXPECT_EQ(UpdateFeed::parse(c.feed).has_value(), c.valid) << c.name;
        // Whoever writes the feed is told which field is wrong: the field of the case's name, in
        // the feed's quotes, or the document itself.
        const UpdateFeed::Parsed parsed = UpdateFeed::parseExplained(c.feed);
        EXPECT_EQ(parsed.release.has_value(), c.valid) << c.name;
        EXPECT_EQ(parsed.refusal.isEmpty(), c.valid) << c.name;
        if (c.valid)
            continue;
        // Takes the name's first word, e.g. "build 2^64" gives "build" and "not JSON" gives "not",
        // which falls to the "the feed " check.
        const QString field = QString::fromUtf8(c.name).section(u' ', 0, 0);
        if (field == u"version" || field == u"build" || field == u"url" || field == u"notes")
            EXPECT_TRUE(parsed.refusal.startsWith(u'"' + field + u'"')) << c.name << ": " << parsed.refusal.toStdString();
        else
            EXPECT_TRUE(parsed.refusal.startsWith(QStringLiteral("the feed "))) << c.name << ": " << parsed.refusal.toStdString();
    }
}

// The reasons in full for the mistakes a feed's writer makes most.
TEST(UpdateFeed, ARefusalSaysWhatIsWrongWithTheField)
{
    struct Case {
        QByteArray feed;
        const char* refusal;
    };
    // Exact texts for common mistakes. The last two cases, an http url and a document cut off
    // inside its string, each carry a 200-character value, and the refusal must stay under 160
    // characters.
    const Case cases[] = {
        {R"({"version":"1.5","build":0,"url":"https://quillfern.example/d"})",
         R"("build" is 0, not a whole number from 1 to 18446744073709551615)"},
        {R"({"version":"1.5","build":"43","url":"https://quillfern.example/d"})",
         R"("build" is "43", not a whole number from 1 to 18446744073709551615)"},
        {R"({"version":"1.5","build":43,"url":"http://quillfern.example/d"})",
         R"("url" is "http://quillfern.example/d", not an https address)"},
        {R"({"version":"1.5","build":43})", R"("url" is missing)"},
        {"version 1.5", "the feed is not JSON (parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: 'v')"},
        {R"(["1.5"])", R"(the feed is ["1.5"], not a JSON object)"},
        {"{\"version\":\"1.5\",\"build\":43,\"url\":\"http://quillfern.example/" + QByteArray(200, 'd') + "\"}", nullptr},
        {"{\"version\":\"1.5\",\"build\":43,\"url\":\"https://quillfern.example/" + QByteArray(200, 'd'), nullptr},
    };
    for (const Case& c : cases) {
        const UpdateFeed::Parsed parsed = UpdateFeed::parseExplained(c.feed);
        EXPECT_FALSE(parsed.release) << c.feed.toStdString();
        if (c.refusal)
            EXPECT_EQ(parsed.refusal.toStdString(), c.refusal);
        else
            EXPECT_LT(parsed.refusal.size(), 160) << "a long value is cut short: " << parsed.refusal.toStdString();
    }
}

TEST(UpdateFeed, KeepsWhatTheFeedSays)
{
    // The case covers an escaped non-ASCII version, the largest build, a url with a fragment,
    // notes holding markup and a line break, and an unknown "channel" key.
    const auto release = UpdateFeed::parse(
        R"({"version":"1.5 \u00e9","build":18446744073709551615,"url":"https://quillfern.example/d.html#mac",)"
        R"("notes":"<b>Not bold</b>\nSecond line","channel":"stable"})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QString::fromUtf8("1.5 \u00e9"));
    // The build must survive exactly as a uint64, with no rounding through a double.
    EXPECT_EQ(release->build, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(release->downloadPage, QUrl("https://quillfern.example/d.html#mac"));
    // Notes are kept as the feed's text, markup included, not interpreted.
    EXPECT_EQ(release->notes, "<b>Not bold</b>\nSecond line");

    const auto bare = UpdateFeed::parse(R"({"version":"2","build":7,"url":"https://quillfern.example/"})");
    ASSERT_TRUE(bare);
    // A feed without "notes" gives empty notes rather than a refusal.
    EXPECT_TRUE(bare->notes.isEmpty());
}

TEST(UpdateFeed, OnlyAVerifiedFeedIsRead)
{
    const Ed25519TestKey key;
    // build 0 is out of range, so a valid signature alone must not yield a release.
    const QByteArray malformed = R"({"version":"1.5","build":0,"url":"https://quillfern.example/"})";
    struct Case {
        const char* name;
        QByteArray feed;
        QByteArray signatureFile;
        bool read;
    };
    // The tampered case pairs the signature of the original kFeed with the feed flipped at byte
    // 20.
    const Case cases[] = {
        {"signed feed", kFeed, key.signatureFile(kFeed), true},
        {"tampered feed", flipped(kFeed, 20), key.signatureFile(kFeed), false},
        {"signed but malformed", malformed, key.signatureFile(malformed), false},
    };
    for (const Case& c : cases) {
        // A release comes back only when both the signature and the parse succeed, and it then
        // equals what parse gives for the same bytes.
        const auto release = UpdateFeed::read(c.feed, c.signatureFile, key.publicKey());
        EXPECT_EQ(release.has_value(), c.read) << c.name;
        if (release) {
            EXPECT_EQ(*release, *UpdateFeed::parse(c.feed)) << c.name;
        }
    }
}

TEST(UpdateFeed, OnlyALaterBuildIsAnUpdate)
{
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t feedBuild;
        std::uint64_t currentBuild;
        bool update;
    };
    // Strictly greater counts as an update: {1, max} must be false, so there is no wrap-around,
    // and {1, 0} is true.
    const Case cases[] = {
        {43, 42, true}, {42, 42, false}, {41, 42, false}, {1, 0, true}, {max, max - 1, true}, {1, max, false},
    };
    for (const Case& c : cases) {
        // Only build is set on a default-constructed release, so this test depends on isUpdateFor
        // reading build alone.
        UpdateFeed release;
        release.build = c.feedBuild;
        EXPECT_EQ(release.isUpdateFor(c.currentBuild), c.update) << c.feedBuild << " over " << c.currentBuild;
    }
}
