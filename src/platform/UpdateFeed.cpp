#include "platform/UpdateFeed.h"

#include "platform/JsonCoding.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace quillfern {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

bool verifyEd25519(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != UpdateFeed::kPublicKeyBytes || signature.size() != UpdateFeed::kSignatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), static_cast<size_t>(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named, and the whole message goes in one call.
    const bool valid = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
                       && EVP_DigestVerify(context.get(), bytesOf(signature), static_cast<size_t>(signature.size()),
                                           bytesOf(message), static_cast<size_t>(message.size()))
                              == 1;
    // A refused signature leaves an entry in this thread's error queue; it says nothing we keep.
    ERR_clear_error();
    return valid;
}

// Text that may stand on one line among our own words: no control characters, nothing that
// breaks the line, and no format characters that could reorder or hide what follows.
bool isDisplayableLine(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Text of the feed in a refusal: short enough to stand in one sentence.
QString shortened(QString text, qsizetype shown = 60)
{
    if (text.size() > shown)
        text = text.left(shown) + QStringLiteral("…");
    return text;
}

// A value of the feed as it is written.
QString quoted(const json::Json& value)
{
    return shortened(json::toQString(value.dump()));
}

std::optional<QString> readVersion(const json::Json& object, QString& refusal)
{
    const auto found = object.find("version");
    if (found == object.end()) {
        refusal = QStringLiteral("\"version\" is missing");
        return std::nullopt;
    }
    auto version = json::readString(*found);
    if (!version) {
        refusal = QStringLiteral("\"version\" is %1, not a string").arg(quoted(*found));
        return std::nullopt;
    }
    const auto length = version->toUcs4().size();
    if (length < 1) {
        refusal = QStringLiteral("\"version\" is empty");
        return std::nullopt;
    }
    if (length > UpdateFeed::kMaxVersionLength) {
        refusal = QStringLiteral("\"version\" has %1 characters, more than %2").arg(length).arg(UpdateFeed::kMaxVersionLength);
        return std::nullopt;
    }
    if (!isDisplayableLine(*version)) {
        refusal = QStringLiteral("\"version\" holds a control or format character (a line break, a tab, a direction mark)");
        return std::nullopt;
    }
    return version;
}

std::optional<std::uint64_t> readBuild(const json::Json& object, QString& refusal)
{
    const auto found = object.find("build");
    if (found == object.end()) {
        refusal = QStringLiteral("\"build\" is missing");
        return std::nullopt;
    }
    const auto build = json::readUInt64(*found);
    if (!build || *build < 1) {
        refusal = QStringLiteral("\"build\" is %1, not a whole number from 1 to 18446744073709551615").arg(quoted(*found));
        return std::nullopt;
    }
    return build;
}

std::optional<QUrl> readDownloadPage(const json::Json& object, QString& refusal)
{
    const auto found = object.find("url");
    if (found == object.end()) {
        refusal = QStringLiteral("\"url\" is missing");
        return std::nullopt;
    }
    auto url = json::readUrl(*found);
    if (!url) {
        refusal = QStringLiteral("\"url\" is %1, not an absolute URL").arg(quoted(*found));
        return std::nullopt;
    }
    // A page to open in the browser: nothing but https to a named host, and no credentials that
    // could make the address read as another site's.
    if (url->scheme() != QLatin1String("https")) {
        refusal = QStringLiteral("\"url\" is %1, not an https address").arg(quoted(*found));
        return std::nullopt;
    }
    if (url->host().isEmpty()) {
        refusal = QStringLiteral("\"url\" is %1, which names no host").arg(quoted(*found));
        return std::nullopt;
    }
    if (!url->userInfo().isEmpty()) {
        refusal = QStringLiteral("\"url\" is %1, which carries a user name or password").arg(quoted(*found));
        return std::nullopt;
    }
    return url;
}

// Absent notes are none; present ones must be a string of at most kMaxNotesBytes.
bool readNotes(const json::Json& object, QString& notes, QString& refusal)
{
    const auto found = object.find("notes");
    if (found == object.end())
        return true;
    if (!found->is_string()) {
        refusal = QStringLiteral("\"notes\" is %1, not a string").arg(quoted(*found));
        return false;
    }
    const std::string& text = found->get_ref<const std::string&>();
    if (static_cast<qint64>(text.size()) > UpdateFeed::kMaxNotesBytes) {
        refusal = QStringLiteral("\"notes\" has %1 bytes of UTF-8, more than %2").arg(text.size()).arg(UpdateFeed::kMaxNotesBytes);
        return false;
    }
    notes = json::toQString(text);
    return true;
}

// Why bytes that are not one JSON object are refused.
QString documentRefusal(const QByteArray& feed)
{
    try {
        const json::Json document = json::Json::parse(feed.cbegin(), feed.cend());
        if (!document.is_object())
            return QStringLiteral("the feed is %1, not a JSON object").arg(quoted(document));
        // Well-formed, and an object: what json::parse refused is its depth.
        return QStringLiteral("the feed nests arrays or objects too deep");
    } catch (const json::Json::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 1: …": the part after the tag.
        QString what = QString::fromUtf8(error.what());
        const qsizetype tag = what.indexOf(QLatin1String("] "));
        if (what.startsWith(u'[') && tag > 0)
            what = what.mid(tag + 2);
        return QStringLiteral("the feed is not JSON (%1)").arg(shortened(what, 120));
    }
}

} // namespace

std::optional<QByteArray> UpdateFeed::decodePublicKey(const QByteArray& base64)
{
    auto key = json::decodeBase64(base64);
    if (!key || key->size() != kPublicKeyBytes)
        return std::nullopt;
    return key;
}

bool UpdateFeed::isSignatureValid(const QByteArray& feed, const QByteArray& signatureFile, const QByteArray& publicKey)
{
    if (signatureFile.size() > kMaxSignatureFileBytes)
        return false;
    const auto signature = json::decodeBase64(signatureFile.trimmed());
    return signature && verifyEd25519(feed, *signature, publicKey);
}

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& feed)
{
    return parseExplained(feed).release;
}

UpdateFeed::Parsed UpdateFeed::parseExplained(const QByteArray& feed)
{
    Parsed parsed;
    if (feed.size() > kMaxFeedBytes) {
        parsed.refusal = QStringLiteral("the feed is larger than %1 bytes").arg(kMaxFeedBytes);
        return parsed;
    }
    const auto document = json::parse(feed);
    if (!document || !document->is_object()) {
        parsed.refusal = documentRefusal(feed);
        return parsed;
    }
    UpdateFeed result;
    auto version = readVersion(*document, parsed.refusal);
    if (!version)
        return parsed;
    result.version = *version;
    const auto build = readBuild(*document, parsed.refusal);
    if (!build)
        return parsed;
    result.build = *build;
    auto page = readDownloadPage(*document, parsed.refusal);
    if (!page)
        return parsed;
    result.downloadPage = *page;
    if (!readNotes(*document, result.notes, parsed.refusal))
        return parsed;
    parsed.release = std::move(result);
    return parsed;
}

std::optional<UpdateFeed> UpdateFeed::read(const QByteArray& feed, const QByteArray& signatureFile,
                                           const QByteArray& publicKey)
{
    if (!isSignatureValid(feed, signatureFile, publicKey))
        return std::nullopt;
    return parse(feed);
}

} // namespace quillfern
