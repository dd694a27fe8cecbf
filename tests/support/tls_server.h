/*
 * Makes short-lived EC keys and X.509 certificates with OpenSSL and serves TLS with them from a
 * loopback port. A test builds an identity with make(), perhaps signed by another identity,
 * converts it to Qt's types through PEM text, and gives the results to the server. The server
 * reads and counts what clients send but writes no reply, so it shows how far a client went:
 * whether it connected, and whether it sent anything after the handshake.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>

namespace tavlin::testsupport {

// A key and a certificate made for a test, never trusted by the system.
struct TestIdentity {
    // Shared, so copies of an identity use the same OpenSSL objects, which are freed with the last
    // copy.
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;

    QSslKey sslKey() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        // `data` points into the BIO's own buffer, so the bytes are copied before the BIO is
        // freed. The algorithm has to match the kind of key make() generates.
        return QSslKey(QByteArray(data, size), QSsl::Ec);
    }
    QSslCertificate sslCertificate() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(bio.get(), certificate.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QSslCertificate(QByteArray(data, size));
    }

    // A certificate for `subjectAltName` ("IP:127.0.0.1", "DNS:example.com"), signed by `issuer` (itself when
    // none), valid from an hour ago for a day; `authority` makes it a certificate authority.
    static TestIdentity make(const char* commonName, const char* subjectAltName, const TestIdentity* issuer = nullptr,
                             bool authority = false) {
        TestIdentity made;
        made.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
        made.certificate.reset(X509_new(), X509_free);
        X509* cert = made.certificate.get();
        // One counter for the whole process, so no two certificates of an issuer share a serial
        // number, even when made on different threads.
        static std::atomic<long> serial = 1;
        // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, made.key.get());
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // When self-signed, the issuer name is read from this same certificate, so the subject
        // name has to be set before this point.
        X509* issuerCert = issuer ? issuer->certificate.get() : cert;
        X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuerCert, cert, nullptr, nullptr, 0);
        const auto extend = [&](int nid, const char* value) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            // X509_add_ext stores a copy, so the extension made here is still ours to free.
            X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        };
        extend(NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
        if (subjectAltName) extend(NID_subject_alt_name, subjectAltName);
        // Signing comes last because the signature covers every field set above.
        X509_sign(cert, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
        return made;
    }
};

// A TLS server on 127.0.0.1 presenting `chain` (the server's certificate first) with `key`; counts the
// connections it took and the request bytes that reached it through TLS.
class TlsServer : public QTcpServer {
public:
    TlsServer(QList<QSslCertificate> chain, QSslKey key) : chain_(std::move(chain)), key_(std::move(key)) {}
    // The system picks the port, so baseUrl() is meaningful only after this has succeeded.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(serverPort())); }
    int connections() const { return connections_; }
    qint64 received() const { return received_; }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Counted before the handshake: a client that rejects the certificate still adds one here,
        // while received() stays as it was.
        ++connections_;
        socket->setLocalCertificateChain(chain_);
        socket->setPrivateKey(key_);
        // readAll() gives decrypted bytes, so handshake and record overhead are not counted.
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] { received_ += socket->readAll().size(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::sslErrors, socket, [] {});
        socket->startServerEncryption();
    }

private:
    QList<QSslCertificate> chain_;
    QSslKey key_;
    int connections_ = 0;
    qint64 received_ = 0;
};

}  // namespace tavlin::testsupport
