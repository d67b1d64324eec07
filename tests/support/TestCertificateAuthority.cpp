/*
 * Builds a throwaway certificate authority with OpenSSL: the constructor makes a P-256 key and a
 * self-signed CA certificate, and issue() makes a fresh key and a server certificate signed by
 * that CA for one subject alternative name. Keys and certificates live in shared_ptrs whose
 * deleters are OpenSSL's free functions. Everything leaves as PEM bytes written to an in-memory
 * BIO. makeCertificate serves both cases: with a null issuer it names and signs the certificate as
 * its own issuer.
 */
#include "support/TestCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace quillfern::testing {

namespace {

std::shared_ptr<EVP_PKEY> makeKey()
{
    std::shared_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make a P-256 key");
    return key;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` as `issuer` (itself when null).
std::shared_ptr<X509> makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                                      std::initializer_list<std::pair<int, const char*>> extensions)
{
    // Shared by every call in the process and bumped atomically, so no two certificates made in
    // one run get the same serial.
    static std::atomic<long> serial = 1;
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    X509* cert = certificate.get();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from 3600 s before now until 86400 s after now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer certificate in the context is where "keyid:always" reads the authority key
    // identifier; for the self-signed root the certificate stands as its own issuer.
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension)
            throw std::runtime_error("cannot make a certificate extension");
        // X509_add_ext adds a copy, so the made extension is freed on each pass.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(cert, issuerKey, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign a certificate");
    return certificate;
}

template <class Write>
QByteArray pem(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    write(bio.get());
    char* data = nullptr;
    // data points into the BIO's own buffer; the QByteArray copies it before the BIO is freed on
    // return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

QByteArray certificatePem(X509* certificate)
{
    return pem([&](BIO* bio) { PEM_write_bio_X509(bio, certificate); });
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(const char* commonName)
    : key_(makeKey())
{
    certificate_ = makeCertificate(key_.get(), commonName, nullptr, key_.get(),
                                   {{NID_basic_constraints, "critical,CA:TRUE"},
                                    {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                    {NID_subject_key_identifier, "hash"}});
}

QByteArray TestCertificateAuthority::certificatePem() const
{
    return testing::certificatePem(certificate_.get());
}

TestCertificate TestCertificateAuthority::issue(const char* subjectAltName) const
{
    const auto key = makeKey();
    // Each call makes a new key pair, signed with the authority's key_ rather than the new key.
    const auto certificate = makeCertificate(key.get(), "Quillfern Test Server", certificate_.get(), key_.get(),
                                             {{NID_basic_constraints, "critical,CA:FALSE"},
                                              {NID_key_usage, "critical,digitalSignature"},
                                              {NID_ext_key_usage, "serverAuth"},
                                              {NID_subject_alt_name, subjectAltName},
                                              {NID_authority_key_identifier, "keyid:always"}});
    // The private key is written as unencrypted PEM, since no cipher or passphrase is given.
    return {testing::certificatePem(certificate.get()),
            pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); })};
}

} // namespace quillfern::testing
