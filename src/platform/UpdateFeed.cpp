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

std::optional<QString> readVersion(const json::Json& object)
{
    const auto found = object.find("version");
    if (found == object.end())
        return std::nullopt;
    auto version = json::readString(*found);
    if (!version)
        return std::nullopt;
    const auto length = version->toUcs4().size();
    if (length < 1 || length > UpdateFeed::kMaxVersionLength || !isDisplayableLine(*version))
        return std::nullopt;
    return version;
}

std::optional<QUrl> readDownloadPage(const json::Json& object)
{
    const auto found = object.find("url");
    if (found == object.end())
        return std::nullopt;
    auto url = json::readUrl(*found);
    // A page to open in the browser: nothing but https to a named host, and no credentials that
    // could make the address read as another site's.
    if (!url || url->scheme() != QLatin1String("https") || url->host().isEmpty() || !url->userInfo().isEmpty())
        return std::nullopt;
    return url;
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
    if (feed.size() > kMaxFeedBytes)
        return std::nullopt;
    const auto document = json::parse(feed);
    if (!document || !document->is_object())
        return std::nullopt;
    UpdateFeed result;

    auto version = readVersion(*document);
    if (!version)
        return std::nullopt;
    result.version = *version;

    const auto build = document->find("build");
    if (build == document->end())
        return std::nullopt;
    const auto buildNumber = json::readUInt64(*build);
    if (!buildNumber || *buildNumber < 1)
        return std::nullopt;
    result.build = *buildNumber;

    auto page = readDownloadPage(*document);
    if (!page)
        return std::nullopt;
    result.downloadPage = *page;

    const auto notes = document->find("notes");
    if (notes != document->end()) {
        if (!notes->is_string() || static_cast<qint64>(notes->get_ref<const std::string&>().size()) > kMaxNotesBytes)
            return std::nullopt;
        result.notes = json::toQString(notes->get_ref<const std::string&>());
    }
    return result;
}

std::optional<UpdateFeed> UpdateFeed::read(const QByteArray& feed, const QByteArray& signatureFile,
                                           const QByteArray& publicKey)
{
    if (!isSignatureValid(feed, signatureFile, publicKey))
        return std::nullopt;
    return parse(feed);
}

} // namespace quillfern
