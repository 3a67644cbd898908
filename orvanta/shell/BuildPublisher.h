#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orv {

class DataCon;

// Publishes a build of Orvanta in apps_update, the row the updater of every
// workstation fetches: by address (the build lies at url followed by the
// program's file name) or stored in the row itself, always with the build's
// SHA-256, which the updater checks before it keeps a download.
class BuildPublisher {
public:
    struct Published {
        QString version;     // as the database stores it
        QString url;         // empty for a stored build
        QString fetchedFrom; // url + program file name, as the updater fetches it
        qint64 size = 0;
        QByteArray sha256;     // lower-case hex
        bool replaced = false; // a row of that version was there before
    };
    // Bytes so far and the announced total (-1 when unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit BuildPublisher(DataCon& db);

    // A version is a decimal number such as 4, 5.1 or 10. Throws UserError.
    static QString checkedVersion(const QString& text);

    // Fetches url + app to take its SHA-256 (so an address that does not
    // serve the build is refused here, not at every workstation) and stores
    // the row with the address. Throws UserError or HttpDownloadError.
    Published publishUrl(const QString& version, const QString& url, const QString& app, bool replace,
                         const Progress& progress = {});
    // Stores the file's bytes in the row (no address).
    Published publishFile(const QString& version, const QString& path, bool replace);

private:
    void refuseIfPublished(const QString& version, bool replace);
    Published store(const QString& version, const QString& url, const QByteArray* build, qint64 size,
                    const QByteArray& sha256, bool replace);

    DataCon& m_db;
};

} // namespace orv
