#pragma once

#include <QByteArray>

#include <memory>

struct evp_pkey_st;

namespace quillfern::testing {

// An Ed25519 key pair made afresh for a test; it never leaves the process.
class Ed25519TestKey {
public:
    Ed25519TestKey();

    // The raw 32-byte public key, and its Base64 as the program's setting holds it.
    QByteArray publicKey() const;
    QByteArray publicKeyBase64() const { return publicKey().toBase64(); }
    // The raw 64-byte signature over `message`, and the signature file that carries it.
    QByteArray sign(const QByteArray& message) const;
    QByteArray signatureFile(const QByteArray& message) const { return sign(message).toBase64(); }
    // The private key as PKCS#8 PEM, for the signing script.
    QByteArray privateKeyPem() const;

private:
    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace quillfern::testing
