#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A self-signed certificate for 127.0.0.1 made with openssl for one test run,
// with its key, both as files (for nginx) and loaded (for in-process servers).
struct TestCertificate
{
    QString certificatePath;
    QString keyPath;
    QSslCertificate certificate;
    QSslKey key;

    // Lower-case hexadecimal SHA-256 digest of the certificate, as pinned.
    QString Sha256() const;

    // Writes name.crt and name.key into `folder`. `subject` is given to
    // openssl as is, e.g. "/O=Quillmark GmbH/CN=127.0.0.1".
    static bool Make(const QString& folder, const QString& name, const QString& subject,
                     TestCertificate& result, QString& error);

    // Makes the certificates trusted as authorities by every TLS connection
    // of this process that starts from the default configuration. Only tests
    // do this; production trusts the system's authorities alone.
    static void TrustInThisProcess(const QList<QSslCertificate>& certificates);
};
