#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orv {

class DataCon;
class IniFile;
class QueryResult;

// The download pass of the updater, without its window: reads the row of the
// version to fetch ([upControl] versionup) with the statement of
// [upControl] Querysave, fetches the build by HTTP from url + the program's
// file name, or takes it from the row's update_ex, puts it in Newapps under
// the program's file name and records the version in [upControl] downloadver.
//
// A download is recorded only when it took place: the build is written to a
// temporary file in Newapps, checked against the published SHA-256 (when the
// row has one), and only then renamed and recorded. Any failure throws with a
// message saying why, leaves downloadver as it was and no build in Newapps.
class BuildFetcher {
public:
    // The progress bar's value, 0 to 100.
    using Progress = std::function<void(int percent)>;

    BuildFetcher(DataCon& db, IniFile& ini, QString installFolder);

    // The statement used while [upControl] Querysave is empty.
    static QString defaultStatement() {
        return QStringLiteral("SELECT update_ver, url, update_ex FROM apps_update WHERE update_ver = :value");
    }
    static QString newappsFolder(const QString& installFolder);
    // The file the download is written to before it is checked and renamed.
    static QString partialPath(const QString& installFolder, const QString& apps);

    // Fetches the build for the program file apps. Returns the version
    // recorded in downloadver.
    QString fetch(const QString& apps, const Progress& progress);

    // SHA-256 of a file, lower-case hex. Throws when it cannot be read.
    static QByteArray sha256Of(const QString& path);

private:
    QByteArray publishedSha256(const QueryResult& row, const QString& version);
    void writeStoredBuild(const QByteArray& build, const QString& path, const Progress& progress);

    DataCon& m_db;
    IniFile& m_ini;
    QString m_folder;
};

} // namespace orv
