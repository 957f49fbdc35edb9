/*
 * Creates a throwaway self-signed RSA certificate and key by running the openssl command line
 * tool, then loads both files back into Qt objects. It can also add certificates to the
 * process-wide default TLS configuration as extra authorities. Make writes the files first and
 * reads them only after openssl has exited normally with code zero. TrustInThisProcess changes
 * only the default configuration, so only connections set up from it afterwards see the added
 * authorities.
 */
#include "TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

QString TestCertificate::Sha256() const
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

bool TestCertificate::Make(const QString& folder, const QString& name, const QString& subject,
                           TestCertificate& result, QString& error)
{
    // Resetting first means a failed call never leaves the paths, certificate or key of an earlier
    // result in place.
    result = TestCertificate();
    result.certificatePath = QDir(folder).filePath(name + QStringLiteral(".crt"));
    result.keyPath = QDir(folder).filePath(name + QStringLiteral(".key"));

    QProcess openssl;
    // Merged channels let the error text below carry what openssl printed on its error output.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   result.keyPath, QStringLiteral("-out"), result.certificatePath, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }

    QFile certificateFile(result.certificatePath);
    QFile keyFile(result.keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read what openssl wrote");
        return false;
    }
    result.certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
    result.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (result.certificate.isNull() || result.key.isNull()) {
        error = QStringLiteral("cannot load the certificate or key of ") + name;
        return false;
    }
    return true;
}

void TestCertificate::TrustInThisProcess(const QList<QSslCertificate>& certificates)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = configuration.caCertificates();
    // Skipping certificates already present keeps repeated calls from growing the authority list.
    for (const QSslCertificate& certificate : certificates) {
        if (!authorities.contains(certificate))
            authorities.append(certificate);
    }
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
