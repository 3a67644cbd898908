// orvanta-cli publish: the row that offers a build to the workstations.
#include "UpdateInstall.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace orv::test;

namespace {

// Lowercase hex digest as text, the form compared with update_sha256.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Publishing by address fetches the build to compute its checksum but stores only the address;
// publishing a file stores the bytes and the checksum.
TEST(Publish, RowsByAddressAndStoredWithTheirChecksum) {
    UpdateInstall install;
    const QByteArray v2 = UpdateInstall::bytesOf(UpdateInstall::standIn(2));
    const QString url = install.http().url("files/");

    auto r = install.publish({"--version", "2", "--url", url});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Published version 2: fetched from " + url + "orvanta ("))
        << r.out.toStdString();
    // Exactly one request, for the address plus the program name.
    EXPECT_EQ(install.http().requests(), QStringList{"/files/orvanta"});

    // Another program name than the settings' Appname.
    install.http().putFile("orvanta.bin", UpdateInstall::standIn(1));
    // --appname changes the name appended to the address, so this row's checksum is that of the
    // build served as orvanta.bin.
    r = install.publish({"--version", "2.5", "--url", url, "--appname", "orvanta.bin"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    r = install.publish({"--version", "3", "--file", UpdateInstall::standIn(2)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("stored in the database")) << r.out.toStdString();

    orv::DataCon db(install.database().settings());
    db.connect();
    // Ordered by version, rows 0, 1 and 2 are versions 2, 2.5 and 3.
    const orv::QueryResult rows = db.query(
        "SELECT update_ver::text AS v, url, update_ex, update_sha256 FROM apps_update ORDER BY update_ver");
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.text(0, "url"), url);
    EXPECT_TRUE(rows.isNull(0, "update_ex"));
    EXPECT_EQ(rows.text(0, "update_sha256"), sha256(v2));
    EXPECT_EQ(rows.text(1, "update_sha256"), sha256(UpdateInstall::bytesOf(UpdateInstall::standIn(1))));
    EXPECT_TRUE(rows.isNull(2, "url"));
    EXPECT_EQ(rows.bytes(2, "update_ex"), v2);
    EXPECT_EQ(rows.text(2, "update_sha256"), sha256(v2));

    // Published again only on request; the row is then replaced.
    r = install.publish({"--version", "3.0", "--url", url});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Version 3 is already published; use --replace")) << r.err.toStdString();
    r = install.publish({"--version", "3", "--url", url, "--replace"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Replacing turns the stored row into an address row: url set and update_ex cleared.
    EXPECT_TRUE(r.out.contains("replacing the row published before")) << r.out.toStdString();
    const orv::QueryResult three = db.query("SELECT url, update_ex FROM apps_update WHERE update_ver = 3");
    EXPECT_EQ(three.text(0, "url"), url);
    EXPECT_TRUE(three.isNull(0, "update_ex"));
}

// Status 2 marks wrong arguments, status 1 a build the server did not deliver in full; none of
// these cases writes a row.
TEST(Publish, RefusesWhatNoWorkstationCouldFetch) {
    UpdateInstall install;
    struct Case {
        QStringList args;
        int status;
        QString error;
    };
    const QString url = install.http().url("files/");
    for (const Case& c : {
             // A version must be a number, and exactly one of --url and --file is accepted.
             Case{{"--version", "2.0.1", "--url", url}, 2, "\"2.0.1\" is not one"},
             Case{{"--version", "2"}, 2, "either by address (--url URL) or as a file (--file PATH)"},
             Case{{"--version", "2", "--url", url, "--file", "/bin/sleep"}, 2, "either by address"},
             Case{{"--version", "2", "--url", install.http().url("missing/")},
                  1,
                  "The server answered HTTP 404"},
             Case{{"--version", "2", "--url", install.http().url("short/")}, 1, "broke off"},
             Case{{"--version", "2", "--file", install.path("no-such-build")}, 2, "cannot be read"},
             Case{{"--version", "2", "--url", url, "--appname", "../orvanta"}, 2, "is not the file name"},
         }) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = install.publish(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    }
    orv::DataCon db(install.database().settings());
    db.connect();
    // No refused publish left a row behind.
    EXPECT_TRUE(db.query("SELECT 1 FROM apps_update").empty());
}

} // namespace
