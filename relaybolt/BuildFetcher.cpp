/*
 * Implements the updater's download pass. fetch reads versionup and the Querysave statement from
 * the settings, reads the version's row, and gets the expected checksum first so that a malformed
 * published value fails before any bytes arrive. It then writes the build to a temporary file in
 * Newapps, either over HTTP or from the row's stored bytes, checks it against that checksum,
 * renames it to the program's file name and records downloadver. PartialFile removes the temporary
 * file on any failure. Every error is turned into a UserError whose message says which step
 * failed.
 */
#include "BuildFetcher.h"
#include "ProgressFileStream.h"

#include "HttpDownload.h"
#include "IniFile.h"
#include "data/DataCon.h"
#include "data/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <pqxx/except>

#include <filesystem>
#include <system_error>

namespace orv {

namespace {

const QString Section = QStringLiteral("upControl");

// Removes the temporary file unless the fetch got as far as renaming it.
class PartialFile {
public:
    // Construction also deletes any leftover temporary file from an earlier run, so the download
    // always starts from an empty file.
    explicit PartialFile(QString path) : m_path(std::move(path)) { QFile::remove(m_path); }
    ~PartialFile() {
        if (!m_kept)
            QFile::remove(m_path);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Called only after the rename, once the file is no longer a temporary one.
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// Server messages can span lines. Only the first line, with its whitespace collapsed, goes into
// user messages.
QString firstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).simplified();
}

} // namespace

BuildFetcher::BuildFetcher(DataCon& db, IniFile& ini, QString installFolder)
    : m_db(db), m_ini(ini), m_folder(std::move(installFolder)) {}

QString BuildFetcher::newappsFolder(const QString& installFolder) {
    return QDir(installFolder).filePath(QStringLiteral("Newapps"));
}

QString BuildFetcher::partialPath(const QString& installFolder, const QString& apps) {
    // For apps "orvanta" this gives Newapps/orvanta.download in the install folder.
    return QDir(newappsFolder(installFolder)).filePath(apps + QStringLiteral(".download"));
}

QByteArray BuildFetcher::sha256Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Both an open failure and a read failure during hashing throw with the file's error text.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw UserError(QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()));
    return hash.result().toHex();
}

QString BuildFetcher::fetch(const QString& apps, const Progress& progress) {
    // versionup is written by the version check in the main program. Without it there is nothing
    // to look up.
    const QString versionup = m_ini.readString(Section, QStringLiteral("versionup")).trimmed();
    if (versionup.isEmpty())
        throw UserError(QStringLiteral("There is no version to fetch: [upControl] versionup of the settings "
                                       "file is empty."));
    QString statement = m_ini.readString(Section, QStringLiteral("Querysave")).trimmed();
    if (statement.isEmpty())
        statement = defaultStatement();

    QueryResult row;
    try {
        // The version is bound by name as :value. A std::invalid_argument from this call is
        // reported as a statement that does not use :value.
        row = m_db.query(statement, SqlParams().bind(QStringLiteral("value"), versionup));
    } catch (const std::invalid_argument&) {
        throw UserError(QStringLiteral("The statement of [upControl] Querysave must read the version row "
                                       "with the parameter :value (the version to fetch)."));
    } catch (const pqxx::sql_error& e) {
        throw UserError(QStringLiteral("The row of version %1 could not be read: %2")
                            .arg(versionup, firstLine(QString::fromUtf8(e.what()))));
    }
    if (row.empty())
        throw UserError(QStringLiteral("Version %1 is not published: no row of apps_update answers for it.")
                            .arg(versionup));
    QString version;
    QString url;
    try {
        // A std::out_of_range here means the custom statement lacks update_ver or url.
        version = row.text(0, QStringLiteral("update_ver")).trimmed();
        url = row.text(0, QStringLiteral("url"));
    } catch (const std::out_of_range& e) {
        throw UserError(QStringLiteral("The statement of [upControl] Querysave does not return what the "
                                       "update needs: %1")
                            .arg(QString::fromUtf8(e.what())));
    }
    if (version.isEmpty())
        throw UserError(QStringLiteral("The row of version %1 has no update_ver.").arg(versionup));
    // The checksum is resolved before any file is touched, so a malformed published value stops
    // the fetch early.
    const QByteArray expected = publishedSha256(row, version);

    const QString folder = newappsFolder(m_folder);
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("The folder %1 cannot be created.").arg(folder));
    const QString partial = partialPath(m_folder, apps);
    const QString target = QDir(folder).filePath(apps);
    // The guard is created only after Newapps exists, and it empties the temporary path before
    // writing begins.
    PartialFile guard(partial);

    if (!url.trimmed().isEmpty()) {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UserError(
                QStringLiteral("The file %1 cannot be created: %2").arg(partial, file.errorString()));
        // The file name is appended to url as it stands, so url must end where the name begins,
        // for example with a slash.
        HttpDownload download(url + apps);
        // The bar follows the bytes only when the reply says how many will
        // come; a chunked reply, or one without a length, leaves it alone.
        download.setProgressHandler([&progress](const HttpDownload::Progress& p) {
            // For example, 512 of 2048 bytes gives 25.
            if (progress && !p.chunked && p.total > 0)
                progress(static_cast<int>(p.received * 100 / p.total));
        });
        download.fetch(file);
        if (!file.flush())
            throw UserError(
                QStringLiteral("The file %1 cannot be written: %2").arg(partial, file.errorString()));
        file.close();
    } else {
        // The default statement reads update_ex, but a custom Querysave may not, so the column is
        // checked before it is read.
        if (row.columnIndex(QStringLiteral("update_ex")) < 0)
            throw UserError(QStringLiteral("The statement of [upControl] Querysave does not return what the "
                                           "update needs: The result has no column \"update_ex\"."));
        const QByteArray build = row.bytes(0, QStringLiteral("update_ex"));
        if (build.isEmpty())
            throw UserError(QStringLiteral("Version %1 has neither an address (url) nor a stored build "
                                           "(update_ex) in apps_update.")
                                .arg(version));
        writeStoredBuild(build, partial, progress);
    }

    // An empty expected value means no checksum is published, and the file is kept unchecked.
    if (!expected.isEmpty()) {
        const QByteArray actual = sha256Of(partial);
        if (actual != expected)
            throw UserError(QStringLiteral("The build fetched for version %1 is not the one published: its "
                                           "SHA-256 is %2, the published one is %3. Ask your System "
                                           "Administrator to publish the build again.")
                                .arg(version, QString::fromLatin1(actual), QString::fromLatin1(expected)));
    }
    std::error_code error;
    // The rename stays within Newapps, so the build never appears under its final name
    // half-written.
    std::filesystem::rename(partial.toStdString(), target.toStdString(), error);
    if (error)
        throw UserError(QStringLiteral("The build cannot be put in %1: %2")
                            .arg(target, QString::fromStdString(error.message())));
    // After a successful rename the guard must not delete anything.
    guard.keep();
    try {
        m_ini.writeString(Section, QStringLiteral("downloadver"), version);
    } catch (...) {
        // If the version cannot be recorded, the renamed build is removed so that Newapps does not
        // hold an unrecorded build.
        QFile::remove(target); // not recorded: it must not look like a waiting build
        throw;
    }
    return version;
}

// Returns the published checksum as lower-case hex, or an empty value when none is published.
QByteArray BuildFetcher::publishedSha256(const QueryResult& row, const QString& version) {
    const QString column = QStringLiteral("update_sha256");
    QString value;
    if (row.columnIndex(column) >= 0) {
        value = row.text(0, column);
    } else {
        // The statement did not read it: look it up by the version it returned.
        try {
            // The version is cast to numeric so that it matches the stored update_ver by value
            // rather than by text.
            const QueryResult r = m_db.query(
                QStringLiteral("SELECT update_sha256 FROM apps_update WHERE update_ver = $1::numeric"),
                SqlParams().add(version));
            if (!r.empty())
                value = r.text(0, column);
        } catch (const pqxx::undefined_column&) {
            return {}; // a database that keeps no checksums
        }
    }
    // Lower-casing lets an upper-case published value match sha256Of's lower-case hex output.
    value = value.trimmed().toLower();
    if (value.isEmpty())
        return {};
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // Exactly 64 hex digits are accepted. Anything else non-empty is rejected rather than skipped.
    if (!hex.match(value).hasMatch())
        throw UserError(QStringLiteral("The published SHA-256 of version %1 is not a SHA-256: \"%2\".")
                            .arg(version, value));
    return value.toLatin1();
}

// Writes the row's stored build to path, reporting progress through TProgressFileStream.
void BuildFetcher::writeStoredBuild(const QByteArray& build, const QString& path, const Progress& progress) {
    TProgressFileStream file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UserError(QStringLiteral("The file %1 cannot be created: %2").arg(path, file.errorString()));
    // percentage runs from 0 to 1, so 0.5 becomes 50.
    file.setOnProgress([&progress](TProgressFileStream&, float percentage) {
        if (progress)
            progress(qRound(100 * percentage));
    });
    // The progress total is the size of the build, so percentage measures bytes written against
    // it.
    file.InitProgressCounter(build.size());
    // One write: the bar shows 0 until the whole build is in the file.
    if (file.write(build) != build.size() || !file.flush())
        throw UserError(QStringLiteral("The file %1 cannot be written: %2").arg(path, file.errorString()));
    file.close();
}

} // namespace orv
