#pragma once

#include <QByteArray>

#include <memory>

struct evp_pkey_st;
struct x509_st;

namespace quillfern::testing {

// A server's certificate and its private key, both PEM.
struct TestCertificate {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// A certificate authority made afresh for a test (P-256 keys, valid from an hour ago for a day);
// nothing of it is written anywhere the test does not choose.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const char* commonName = "Quillfern Test Authority");

    QByteArray certificatePem() const;
    // A server certificate signed by this authority for `subjectAltName` in OpenSSL's form, such
    // as "IP:127.0.0.1" or "DNS:example.invalid".
    TestCertificate issue(const char* subjectAltName) const;

private:
    std::shared_ptr<evp_pkey_st> key_;
    std::shared_ptr<x509_st> certificate_;
};

} // namespace quillfern::testing
