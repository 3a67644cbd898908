/*
 * Runs the splash's start-up work in two calls. warmUp opens each query that namedQueries lists
 * against the shared connection, reports each name to an optional callback first and ignores any
 * query that fails. check then validates the installed version, asks the database for the next
 * published one, writes it to the settings and tries to start the updater. check stops at the
 * first step that fails or is skipped and puts the reason in Outcome.notice. An Outcome with
 * queried set, an empty newer and no notice means no newer version is published.
 */
#include "VersionCheck.h"

#include "IniFile.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "devices/BioImport.h"
#include "dtr/DtrReview.h"
#include "dtr/HolidayCalendar.h"
#include "dtr/report/DtrBatch.h"
#include "platform/Platform.h"
#include "platform/ProgramLink.h"
#include "registry/OfficeRegistry.h"

#include <QRegularExpression>

namespace orv {

VersionCheck::VersionCheck(DataCon& db, IniFile& ini, QString installFolder)
    : m_db(db), m_ini(ini), m_installFolder(std::move(installFolder)) {}

// The order of this list is the order in which warmUp opens the queries and reports their names.
std::vector<const NamedQuery*> VersionCheck::namedQueries() {
    return {&OfficeRegistry::officeList(), &DtrReview::Searchdtrname(),  &DtrReview::DTR_Details(),
            &DtrReview::detailed_dtr(),    &HolidayCalendar::Holidays(), &DtrBatch::DTR_QueryReports(),
            &BioImport::EmpImpList()};
}

void VersionCheck::warmUp(const std::function<void(const QString&)>& progress) {
    for (const NamedQuery* q : namedQueries()) {
        if (progress)
            progress(QStringLiteral("Loding ") + q->name() + QStringLiteral("..."));
        try {
            // A failure is swallowed so that one broken query does not stop the others from being
            // warmed.
            q->open(m_db);
        } catch (...) { // a query that cannot open now opens with its screen
        }
    }
}

VersionCheck::Outcome VersionCheck::check(const QString& currentversion, const QString& apps) {
    Outcome out;
    // A blank or whitespace-only version returns with queried still false, so the database is not
    // touched.
    if (currentversion.trimmed().isEmpty()) {
        out.notice = QStringLiteral("No newer version was looked for: the installed version "
                                    "([upControl] version) is not set.");
        return out;
    }
    // Published versions are numbers; anything else could not be compared.
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    // The pattern accepts "12" or "3.5" but rejects "3.5.1", "v3" and "-1", so only a plain number
    // is compared with the numeric update_ver.
    if (!number.match(currentversion.trimmed()).hasMatch()) {
        out.notice = QStringLiteral("No newer version was looked for: the installed version \"%1\" "
                                    "([upControl] version) is not a number.")
                         .arg(currentversion.trimmed());
        return out;
    }
    try {
        // The statement returns the smallest update_ver above the installed one. With 9 installed
        // and 9, 10 and 12 published, the result is 10.
        const QueryResult r =
            m_db.query(statement(), SqlParams().bind(QStringLiteral("value"), currentversion.trimmed()));
        out.queried = true;
        // No row means nothing newer: newer and notice stay empty, and the splash goes straight to
        // the login.
        if (r.empty())
            return out;
        out.newer = r.text(0, QStringLiteral("update_ver"));
        // The version is recorded before the updater is looked for or started, because
        // BuildFetcher reads [upControl] versionup to know what to fetch.
        m_ini.writeString(QStringLiteral("upControl"), QStringLiteral("versionup"), out.newer);
    } catch (...) {
        // The first line of the server's text says what went wrong.
        const QString reason =
            errorText(std::current_exception()).section(QLatin1Char('\n'), 0, 0).simplified();
        out.notice = QStringLiteral("The check for a newer version failed: %1").arg(reason);
        return out;
    }
    try {
        // An updater window that is already open is left alone: no second copy is started and no
        // notice is set.
        if (platform::ProgramFinder(m_installFolder).exists(updaterWindowClass())) {
            out.updaterRunning = true;
            return out;
        }
        if (apps.trimmed().isEmpty()) {
            out.notice =
                QStringLiteral("Version %1 is available, but no updater is set ([upControl] Upname).")
                    .arg(out.newer);
            return out;
        }
        // apps is taken as a name relative to the install folder.
        const QString path = m_installFolder + QLatin1Char('/') + apps;
        out.updaterStarted = platform::openPath(path);
        if (!out.updaterStarted)
            out.notice = QStringLiteral("Version %1 is available, but the updater %2 could not be started.")
                             .arg(out.newer, path);
    } catch (...) {
        // An exception from the window search or the launch lands here, with the version still
        // recorded in the settings.
        out.notice = QStringLiteral("Version %1 is available, but the updater could not be started: %2")
                         .arg(out.newer, errorText(std::current_exception()));
    }
    return out;
}

} // namespace orv
