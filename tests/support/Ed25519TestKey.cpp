/*
 * Wraps an OpenSSL Ed25519 key held in a shared_ptr that frees it with EVP_PKEY_free. The
 * constructor generates a fresh pair, and publicKey, sign and privateKeyPem read it back as raw
 * bytes or PEM text. Ed25519 signs the message itself rather than a digest, so sign uses one-shot
 * EVP_DigestSign with no digest named.
 */
#include "support/Ed25519TestKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace quillfern::testing {

Ed25519TestKey::Ed25519TestKey()
    : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free)
{
    // EVP_PKEY_Q_keygen yields null on failure, so a constructed object always holds a key.
    if (!key_)
        throw std::runtime_error("cannot make an Ed25519 key");
}

QByteArray Ed25519TestKey::publicKey() const
{
    QByteArray bytes(32, '\0');
    size_t length = static_cast<size_t>(bytes.size());
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length);
    // The call sets length to the number of bytes written, 32 for Ed25519, and the resize trims to
    // it.
    bytes.resize(static_cast<qsizetype>(length));
    return bytes;
}

QByteArray Ed25519TestKey::sign(const QByteArray& message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = static_cast<size_t>(signature.size());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()))
               != 1)
        throw std::runtime_error("cannot sign");
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

QByteArray Ed25519TestKey::privateKeyPem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // data points into the BIO's own buffer, so it is copied into the returned QByteArray before
    // the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

} // namespace quillfern::testing
