/*
 * Publishes a build of the program as a row of apps_update. Both public paths check the version
 * first, then refuse a version that is already published (unless replace is set), take the SHA-256
 * of the build's bytes and hand everything to store. publishUrl downloads the build into a
 * temporary file only to measure and hash it, and stores the address without the bytes.
 * publishFile reads a local file and stores its bytes without an address. store writes the row and
 * reports whether it replaced one.
 */
#include "BuildPublisher.h"

#include "HttpDownload.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "platform/Platform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace orv {

BuildPublisher::BuildPublisher(DataCon& db) : m_db(db) {}

QString BuildPublisher::checkedVersion(const QString& text) {
    // Whole digits with at most one decimal part, after trimming: " 5.1 " passes as "5.1", while
    // "5.", "v5" and "1.2.3" are refused.
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString version = text.trimmed();
    if (!number.match(version).hasMatch())
        throw UserError(
            QStringLiteral("A version is a decimal number such as 4, 5.1 or 10; \"%1\" is not one.")
                .arg(version));
    return version;
}

void BuildPublisher::refuseIfPublished(const QString& version, bool replace) {
    // The comparison is numeric, so "5.0" finds a stored 5; the error then shows the version as
    // stored.
    const QueryResult r = m_db.query(
        QStringLiteral("SELECT update_ver::text AS v FROM apps_update WHERE update_ver = $1::numeric"),
        SqlParams().add(version));
    // With replace the check passes, and store's upsert overwrites the row.
    if (!r.empty() && !replace)
        throw UserError(QStringLiteral("Version %1 is already published; use --replace to publish it again.")
                            .arg(r.text(0, QStringLiteral("v"))));
}

BuildPublisher::Published BuildPublisher::publishUrl(const QString& versionText, const QString& url,
                                                     const QString& app, bool replace,
                                                     const Progress& progress) {
    const QString version = checkedVersion(versionText);
    if (url.trimmed().isEmpty())
        throw UserError(QStringLiteral("The address of the build is empty."));
    // The program's file name is appended to the address, so it must be a bare file name.
    if (!platform::isPlainFileName(app))
        throw UserError(QStringLiteral("\"%1\" is not the file name of Orvanta's program.").arg(app));
    refuseIfPublished(version, replace);

    // The workstations fetch url followed by the program's file name: so does this.
    QTemporaryFile build;
    if (!build.open())
        throw UserError(QStringLiteral("No temporary file for the download: %1").arg(build.errorString()));
    HttpDownload download(url + app);
    // The handler holds progress by reference; that reference only has to live through fetch,
    // which runs inside this call.
    if (progress)
        download.setProgressHandler(
            [&progress](const HttpDownload::Progress& p) { progress(p.received, p.total); });
    const HttpDownload::Result result = download.fetch(build);
    // An address that answers with no bytes is refused before anything is stored.
    if (result.received == 0)
        throw UserError(
            QStringLiteral("%1 is empty: that is no build.").arg(HttpDownload::displayUrl(url + app)));
    // The download left the file position at its end; without rewinding, addData would hash
    // nothing.
    build.seek(0);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&build))
        throw UserError(
            QStringLiteral("The downloaded build cannot be read back: %1").arg(build.errorString()));
    // No bytes go into the row: the size and hash come from the download.
    Published out = store(version, url, nullptr, result.received, hash.result().toHex(), replace);
    out.fetchedFrom = HttpDownload::displayUrl(url + app);
    return out;
}

BuildPublisher::Published BuildPublisher::publishFile(const QString& versionText, const QString& path,
                                                      bool replace) {
    const QString version = checkedVersion(versionText);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("The build %1 cannot be read: %2").arg(path, file.errorString()));
    const QByteArray build = file.readAll();
    if (build.isEmpty())
        throw UserError(QStringLiteral("The build %1 is empty.").arg(path));
    // Checked only after the file is read, so an unreadable or empty file is reported first.
    refuseIfPublished(version, replace);
    return store(version, {}, &build, build.size(),
                 QCryptographicHash::hash(build, QCryptographicHash::Sha256).toHex(), replace);
}

BuildPublisher::Published BuildPublisher::store(const QString& version, const QString& url,
                                                const QByteArray* build, qint64 size,
                                                const QByteArray& sha256, bool replace) {
    // Parameters in the order $1 to $4: version, address or null, bytes or null, hash.
    SqlParams params;
    params.add(version);
    if (url.isEmpty())
        params.addNull();
    else
        params.add(url);
    if (build)
        params.add(*build);
    else
        params.addNull();
    params.add(QString::fromLatin1(sha256));
    // A replacement sets url, update_ex and update_sha256 all together, so publishing by file
    // clears an earlier address and publishing by address clears earlier bytes. Without replace, a
    // conflicting row makes the insert return no row.
    const QString conflict =
        replace ? QStringLiteral("ON CONFLICT (update_ver) DO UPDATE SET url = EXCLUDED.url, "
                                 "update_ex = EXCLUDED.update_ex, "
                                 "update_sha256 = EXCLUDED.update_sha256 ")
                : QStringLiteral("ON CONFLICT (update_ver) DO NOTHING ");
    // xmax is set on a row that an upsert updated rather than inserted.
    const QueryResult r =
        m_db.query(QStringLiteral("INSERT INTO apps_update (update_ver, url, update_ex, update_sha256) "
                                  "VALUES ($1::numeric, $2, $3::bytea, $4) ") +
                       conflict + QStringLiteral("RETURNING update_ver::text AS v, (xmax <> 0) AS replaced"),
                   params);
    // Reached when DO NOTHING skipped the insert, as when another publisher stored the version
    // after refuseIfPublished looked.
    if (r.empty())
        throw UserError(QStringLiteral("Version %1 is already published; use --replace to publish it again.")
                            .arg(version));
    Published out;
    out.version = r.text(0, QStringLiteral("v"));
    out.url = url;
    out.size = size;
    out.sha256 = sha256;
    // PostgreSQL writes a true boolean as "t" in text form.
    out.replaced = r.text(0, QStringLiteral("replaced")) == QLatin1String("t");
    return out;
}

} // namespace orv
