// Five years of one office network: 1,000 employees in 20 offices, about 5
// million punches and 1.8 million DTR days, and the payroll database's five
// years (contracts, posted lines, DTR register rows), made with set-based SQL. Times
// every statement a screen runs while a clerk waits (the table Timed below),
// one employee-month's generation and a download of 20,000 new punches, and
// checks each statement's plan (EXPLAIN ANALYZE through auto_explain) for how
// many rows of the big tables it reads. Writes its section of
// bench/RESULTS.md. Run through bench/scale/run.sh, which makes the server
// and the databases orv_scale, orv_scale_payroll and orv_empty.
#include "BenchSupport.h"
#include "ZkSimulator.h"
#include "ZkTerminal.h"
#include "data/DataCon.h"
#include "devices/AttendanceDownloader.h"
#include "devices/BioImport.h"
#include "devices/PersonnelEnrolment.h"
#include "dtr/BatchGeneration.h"
#include "dtr/DtrGenerator.h"
#include "dtr/DtrReview.h"
#include "dtr/HolidayCalendar.h"
#include "dtr/PayrollCalculator.h"
#include "dtr/PermanentExport.h"
#include "dtr/report/DtrBatch.h"
#include "dtr/report/DtrReportLoader.h"

#include "fixtures/TestEnvironment.h"
#include "registry/OfficeRegistry.h"
#include "registry/PersonnelRegister.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <pqxx/connection>
#include <pqxx/errorhandler>
#include <pqxx/nontransaction>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orv;

namespace {

// Bio IDs run from 1 to 1000, and employee IDs are 10000 + bio ID (10001 to 11000) in both
// databases.
constexpr int Employees = 1000;
// Employee e sits in office 1 + (e - 1) % 20, so each office has 50. Bio ID 517 gives 1 + 516 % 20
// = 17.
constexpr int Offices = 20;
// First and last day of the punches and DTR days, both included; the payroll's contracts and lines
// also start at First.
const QDate First(2020, 1, 1);
const QDate Last(2024, 12, 31);
// The month, day and people the screens are timed on: in the middle of the data.
const DtrMonth Month(QDate(2023, 6, 1));
// A Wednesday that is not in the holiday list, so the punch list finds four punches unless
// generate's one-in-30 leave rule dropped the day.
const QDate Day(2023, 6, 14);
// 517 % 5 = 2, so this employee is Job Order; 517 % 7 = 6, so the punches are marked 'finger'.
constexpr int Employee = 10517; // bio ID 517, office 17
constexpr int Bioid = 517;
// The payroll's worker and month: posted every month before it, not yet this one.
constexpr int PayEmployee = 10518; // bio ID 518, office 18
// generatePayroll posts lines up to November 2024 and gives December 2024 register rows with no
// line, so this month is open and every earlier one is posted.
const DtrMonth PayMonth(QDate(2024, 12, 1));
// The tables that grow with the years; a plan may not scan them whole.
const QStringList BigTables = {"attendance_read", "data_dtr", "dtr_payroll", "dtr_final",
                               "contract_services"};

// One statement (or the few of one screen action) that a clerk waits for.
struct Timed {
    QString screen;
    QString action;
    // On the attendance database and the payroll database.
    std::function<void(DataCon&, DataCon&)> run;
    // The median of the seven timed runs must not exceed this; it is judged separately from the
    // plan check.
    double targetMs;
    // Rows of the big tables (BigTables) its plans may read, at most.
    qint64 maxBigRows;
};

// The table of timed statements; add a row when a screen lands.
std::vector<Timed> timedStatements() {
    // main runs each row nine times on the same two connections: once to warm up, seven times
    // timed, and once under auto_explain. So a row whose call changes data runs again over
    // whatever its earlier runs left behind.
    return {
        {"Data to DTR", "year list", [](DataCon& db, DataCon&) { DtrReview(db, {}).yearsWithPunches(); }, 100,
         100},
        {"Data to DTR", "employee search \"Sa\" (Searchdtrname)",
         [](DataCon& db, DataCon&) { DtrReview(db, {}).search(QStringLiteral("Sa"), Month); }, 100, 5000},
        {"Data to DTR", "employee search, everyone (Searchdtrname, nothing typed)",
         [](DataCon& db, DataCon&) { DtrReview(db, {}).search(QString(), Month); }, 100, 5000},
        {"Data to DTR", "day list (DTR_Details)",
         [](DataCon& db, DataCon&) { DtrReview(db, {}).days(Employee, Month); }, 100, 100},
        {"Data to DTR", "punch list (detailed_dtr)",
         [](DataCon& db, DataCon&) { DtrReview(db, {}).punches(Bioid, Day); }, 100, 100},
        {"Data to DTR", "verifier", [](DataCon& db, DataCon&) { DtrReview(db, {}).verifier(Employee); }, 100,
         0},
        {"Holidays", "holiday list (Holidays)",
         [](DataCon& db, DataCon&) { HolidayCalendar(db, {}).list(QDate(2023, 12, 1)); }, 100, 0},
        {"Download Attendance", "device list",
         [](DataCon& db, DataCon&) { OfficeRegistry(db).terminalOfficeNames(); }, 100, 0},
        {"Office", "office list (officeList, nothing typed)",
         [](DataCon& db, DataCon&) { OfficeRegistry::officeList().open(db); }, 100, 0},
        {"Import Personnel", "person list (EmpImpList \"Sa%\")",
         [](DataCon& db, DataCon&) {
             // The pattern is bound under the name value with its trailing % included.
             BioImport::EmpImpList().run(db, SqlParams().bind(QStringLiteral("value"), "Sa%"));
         },
         100, 0},
        {"DTR Preview", "one employee's Form 48 reads",
         [](DataCon& db, DataCon&) {
             DtrReportLoader::load(db, QString::number(Employee), Month.first(), DtrReportMode::Monthly);
         },
         100, 200},
        {"Print all", "one office's Form 48 reads (50 employees)",
         [](DataCon& db, DataCon&) {
             // Office 17 is picked by name; it holds 50 of the 1,000 employees.
             DtrBatch(db, Month.first(), DtrReportMode::Monthly, QStringLiteral("Office 17"));
         },
         100, 5000},
        {"orvanta-cli report --all", "every office's Form 48 reads (1,000 employees)",
         [](DataCon& db, DataCon&) { DtrBatch(db, Month.first(), DtrReportMode::Monthly, std::nullopt); },
         1000, 100000},
        {"Generate", "one employee-month",
         [](DataCon& db, DataCon&) { DtrGenerator(db).generateMonth(Employee, Bioid, Month); }, 20, 300},
        {"orvanta-cli generate --all", "everyone with punches in the month",
         [](DataCon& db, DataCon&) { PersonnelRegister(db).withPunchesIn(Month, std::nullopt); }, 100, 5000},

        {"Office", "office search \"Office 1\" (officeList)",
         [](DataCon& db, DataCon&) {
             // The pattern 'Office 1%' matches Office 1 and Offices 10 to 19, which is 11 of the
             // 20.
             OfficeRegistry::officeList().run(db, SqlParams().bind(QStringLiteral("value"), "Office 1%"));
         },
         100, 0},
        {"Office", "address lists (barangay, city, province)",
         [](DataCon& db, DataCon&) { OfficeRegistry(db).addressChoices(); }, 100, 0},
        {"Devices", "office choices and terminal list",
         [](DataCon& db, DataCon&) {
             OfficeRegistry registry(db);
             registry.offices();
             registry.terminals();
         },
         100, 0},

        {"Personnel", "payroll employee search \"Sa\" (EmployeeSearch, payroll database)",
         [](DataCon&, DataCon& payroll) {
             PersonnelEnrolment::searchEmployees(payroll, QStringLiteral("Sa"));
         },
         100, 0},
        {"Personnel", "payroll employee search, everyone (EmployeeSearch, nothing typed)",
         [](DataCon&, DataCon& payroll) { PersonnelEnrolment::searchEmployees(payroll, QString()); }, 100, 0},
        {"Personnel", "next free bio ID, Job Order",
         [](DataCon& db, DataCon&) { PersonnelEnrolment(db).nextFreeBioId(QStringLiteral("Job Order")); },
         100, 0},
        {"Personnel", "next free bio ID, Permanent",
         [](DataCon& db, DataCon&) { PersonnelEnrolment(db).nextFreeBioId(QStringLiteral("Permanent")); },
         100, 0},
        {"Personnel", "\"taken\" check of a typed bio ID",
         [](DataCon& db, DataCon&) { PersonnelEnrolment(db).isTaken(QString::number(Bioid)); }, 100, 0},
        {"orvanta-cli personnel list --office", "one office's register (50 people, 2 templates each)",
         [](DataCon& db, DataCon&) { PersonnelRegister(db).list(17); }, 100, 0},

        {"Data to DTR, payroll", "employee picked (lockPostedPeriods, offer)",
         [](DataCon& db, DataCon& payroll) {
             // Both calls of the employee pick are timed together as one row.
             PayrollCalculator(db, payroll).lockPostedPeriods(PayEmployee);
             PayrollCalculator::offer(db, PayEmployee, PayMonth);
         },
         100, 3000},
        {"Data to DTR, payroll", "connect (workingDays, inspect, openLine)",
         [](DataCon& db, DataCon& payroll) {
             PayrollCalculator calculator(db, payroll);
             PayrollCalculator::workingDays(db, PayEmployee, PayMonth);
             PayrollStatus status =
                 calculator.inspect(PayEmployee, PayMonth, DtrReportMode::Monthly, PayMonth.first());
             // The exception leaves the loop and reaches main's catch, which exits with 1 before
             // any results are written.
             if (status.stop() != PayrollStop::None)
                 throw std::runtime_error(
                     ("the bench's payroll month cannot be posted: " + status.stopText()).toStdString());
             calculator.openLine(status);
         },
         100, 300},
        {"Data to DTR, payroll", "compute (PayrollCalculator::compute)",
         [](DataCon& db, DataCon& payroll) {
             PayrollCalculator calculator(db, payroll);
             // Because status is static, it is inspected only on the first (warm-up) call and
             // reused by every later call, so the timed and explained runs measure compute alone.
             static const PayrollStatus status =
                 calculator.inspect(PayEmployee, PayMonth, DtrReportMode::Monthly, PayMonth.first());
             calculator.compute(status, 10000, 25000, 50000);
         },
         100, 100},
        {"orvanta-cli payroll --office (dry run)", "one office's 50 workers inspected and computed",
         [](DataCon& db, DataCon& payroll) {
             // The office is found by name. Each of its employees is then inspected, and only
             // those with working days get figures.
             const Office office = OfficeRegistry(db).find(QStringLiteral("Office 17"));
             PayrollCalculator calculator(db, payroll);
             for (const RegisteredEmployee& e : PersonnelRegister(db).employees(office.officeid)) {
                 const PayrollStatus status =
                     calculator.inspect(e.employeeid, PayMonth, DtrReportMode::Monthly, PayMonth.first());
                 if (status.workingDays > 0)
                     status.figures(0, 0, 0);
             }
         },
         100, 5000},

        {"Batch DTR", "one office's month generated (50 employees)",
         [](DataCon& db, DataCon&) {
             // byId returns an optional office, which is passed on unchanged.
             const std::optional<Office> office = OfficeRegistry(db).byId(17);
             BatchGeneration::ofOffice(db, Month, office).run();
         },
         1000, 20000},
        {"Permanent download", "a month's punches written as a .dat file (PermanentExport)",
         [](DataCon& db, DataCon&) {
             // One temporary directory lives for the whole program, made on the first call; each
             // later run overwrites month.dat in it.
             static const QTemporaryDir dir;
             PermanentExport(db).write(Month, dir.filePath(QStringLiteral("month.dat")));
         },
         100, 120000},
    };
}

// Notices of the connection (auto_explain's plans), kept in order.
class Notices : public pqxx::errorhandler {
public:
    // The base constructor registers the handler on the connection, so every later notice on that
    // connection reaches operator().
    explicit Notices(pqxx::connection_base& c) : pqxx::errorhandler(c) {}
    bool operator()(const char message[]) noexcept override {
        m_text += QString::fromUtf8(message);
        // Returning false tells libpqxx not to pass the notice on to handlers registered before
        // this one.
        return false;
    }
    // Returns the text collected since the last take and leaves the buffer empty.
    QString take() { return std::exchange(m_text, {}); }

private:
    QString m_text;
};

// Tally of one explained run, over the plans of both connections.
struct PlanCheck {
    // Per big-table node: actual rows plus rows removed by its filter and by index recheck, times
    // its loops.
    qint64 bigRows = 0;
    double serverMs = 0; // the statements' durations in the server, as auto_explain gives them
    // One entry per sequential scan of a big table; any entry fails the row.
    QStringList seqScans;
    QStringList nodes;
};

// Walks a plan node and its children depth first, and counts only nodes on BigTables. An index
// scan returning 31 rows, with 2 removed by its filter, over 50 loops adds (31 + 2) * 50 = 1,650.
// Actual Loops counts as 1 when it is absent. The node text shows actual plus filter-removed rows,
// without the recheck rows.
void walk(const QJsonObject& node, PlanCheck& check) {
    const QString relation = node.value("Relation Name").toString();
    if (BigTables.contains(relation)) {
        const double loops = node.value("Actual Loops").toDouble(1);
        const double rows = node.value("Actual Rows").toDouble() +
                            node.value("Rows Removed by Filter").toDouble() +
                            node.value("Rows Removed by Index Recheck").toDouble();
        check.bigRows += static_cast<qint64>(rows * loops);
        const QString type = node.value("Node Type").toString();
        if (type == "Seq Scan")
            check.seqScans << relation;
        check.nodes << QStringLiteral("%1 on %2%3: %4 rows x %5")
                           .arg(type, relation,
                                node.contains("Index Name") ? " using " + node.value("Index Name").toString()
                                                            : QString())
                           .arg(node.value("Actual Rows").toDouble() +
                                node.value("Rows Removed by Filter").toDouble())
                           .arg(loops);
    }
    // Children sit under "Plans", so the walk reaches the inner sides of joins and subplans too.
    for (const QJsonValue& child : node.value("Plans").toArray())
        walk(child.toObject(), check);
}

// Sums every "duration: X ms" in the text, then splits it at "plan:" and parses each piece from
// its first { to its last }. A piece holds one plan's JSON followed by the next notice's duration,
// which the brace search cuts away. The piece before the first plan has no brace and is skipped.
// Invalid JSON gives an empty object and adds nothing.
PlanCheck checkPlans(const QString& notices) {
    PlanCheck check;
    // Each notice: "duration: X ms  plan:\n{json}".
    static const QRegularExpression duration(QStringLiteral("duration: ([0-9.]+) ms"));
    for (auto m = duration.globalMatch(notices); m.hasNext();)
        check.serverMs += m.next().captured(1).toDouble();
    for (const QString& part : notices.split(QStringLiteral("plan:"), Qt::SkipEmptyParts)) {
        const qsizetype open = part.indexOf(u'{');
        const qsizetype close = part.lastIndexOf(u'}');
        if (open < 0 || close < open)
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(part.mid(open, close - open + 1).toUtf8());
        walk(doc.object().value("Plan").toObject(), check);
    }
    return check;
}

// The plan nodes in order of first appearance, each repeated one once with
// its count ("...: 31 rows x 1, 50 times").
QString collapsed(const QStringList& nodes) {
    // count[n]++ == 0 is true only the first time a text is seen, so order lists each text once,
    // in the order it first appeared.
    QStringList order;
    QHash<QString, int> count;
    for (const QString& n : nodes)
        if (count[n]++ == 0)
            order << n;
    QStringList out;
    for (const QString& n : order)
        out << (count[n] > 1 ? QStringLiteral("%1, %2 times").arg(n).arg(count[n]) : n);
    return out.join(QStringLiteral("; "));
}

// The machine's load average of the last minute ("?" when unknown): the
// timings are wall times on a machine that may be busy with other work.
QString loadAverage() {
    // The first field of /proc/loadavg is the one-minute average.
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 0);
}

// Sorts a copy and takes the element at size/2: the fourth of seven, or the upper middle of an
// even count. It returns 0 when there are no values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the SQL outside a transaction block, so each statement commits on its own; generate's
// VACUUM cannot run inside a block. Several statements separated by ";" go in one call.
void exec(pqxx::connection& c, const QString& sql) {
    pqxx::nontransaction tx(c);
    tx.exec(sql.toStdString());
}

// The names of the people, by e (1 to Employees): the same in the register
// and in the payroll's employee table.
const QString LastNames = QStringLiteral(
    "(ARRAY['Santos','Reyes','Cruz','Bautista','Ocampo','Garcia','Mendoza','Torres','Tomas',"
    "'Andrada','Castillo','Flores','Villanueva','Ramos','Castro','Rivera','Aquino','Navarro',"
    "'Salazar','Mercado','Aguilar','Dela Cruz','Pascual','Samson','Lopez','Gonzales','Domingo',"
    "'Soriano','Valdez','Sarmiento','Manalo','Fernandez','Perez','Diaz','Lim','Tan','Go',"
    "'Santiago','Marquez','Sison'])[1 + e % 40]");
// Last names cycle with e % 40 and first names with (e / 40) % 20, giving 800 combinations, so e
// and e + 800 share a name. Both expressions refer to a column e, which the query they are spliced
// into must provide.
const QString FirstNames =
    QStringLiteral("(ARRAY['Juan','Maria','Jose','Ana','Pedro','Rosa','Carlo','Liza','Mark','Joy','Paolo',"
                   "'Grace','Miguel','Ella','Ramon','Luz','Andres','Nina','Tomas','Fe'])[1 + (e / 40) % 20]");

// A fingerprint template's text as the register stores it: about 1.4 KB of
// base64 that does not compress.
QString templateText(const QString& e, int finger) {
    // 66 md5 digests of 16 bytes make 1,056 bytes, which base64 turns into 1,408 characters once
    // line breaks are removed. %1 is an SQL expression for the employee and %2 the finger, so
    // every employee's two templates differ from each other and from everyone else's.
    return QStringLiteral("(SELECT replace(encode(string_agg(decode(md5(%1::text || ':%2:' || i), 'hex'), "
                          "'' ORDER BY i), 'base64'), E'\\n', '') FROM generate_series(1, 66) i)")
        .arg(e)
        .arg(finger);
}

// Makes the five years in the database; returns the seconds it took.
double generate(const ConnectionSettings& settings) {
    // One connection serves the whole generation; the SET statements below hold for its session
    // and so for every later statement here.
    pqxx::connection c(settings.conninfo());
    QElapsedTimer t;
    t.start();
    // maintenance_work_mem is for the index builds at the end, work_mem for the big joins and
    // aggregates, and synchronous_commit off lets the bulk commits return before the disk flush.
    exec(c, "SET maintenance_work_mem = '512MB'; SET synchronous_commit = off; SET work_mem = '256MB'");
    // Offices 1 to 20 are named "Office N"; the scale timings look them up by these names.
    exec(c, QStringLiteral("INSERT INTO offices (officeid, off_name, off_short) "
                           "SELECT o, 'Office ' || o, 'O' || o FROM generate_series(1, %1) o")
                .arg(Offices));
    // Names from two lists, so a search by a prefix finds a realistic share;
    // one in five is permanent; two fingerprint templates each.
    exec(c, QStringLiteral("INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, mname, officeid, "
                           "emp_type, hfullname, hposition, hdesignation, findex0, flag0, fdata0, flngth0, "
                           "findex1, flag1, fdata1, flngth1, fpversion, pass, privilege, usrbool) "
                           "SELECT 10000 + e, e::text, %3, %4, 'R', 1 + (e - 1) % %2, "
                           "CASE WHEN e % 5 = 0 THEN 'Permanent' ELSE 'Job Order' END, "
                           "'Head ' || (1 + (e - 1) % %2), 'Chief', 'Office head', "
                           "0, 1, t0, length(t0), 1, 1, t1, length(t1), 10, '', 0, -1 "
                           "FROM generate_series(1, %1) e CROSS JOIN LATERAL (SELECT %5 AS t0, %6 AS t1) t")
                .arg(Employees)
                .arg(Offices)
                .arg(LastNames, FirstNames, templateText("e", 0), templateText("e", 1)));
    // One terminal per office, at 192.168.1.(10 + office) on port 4370.
    exec(c,
         QStringLiteral("INSERT INTO zkteco_devices (officeid, zkteco_ipadd, zkteco_port, zkteco_devicenum) "
                        "SELECT o, '192.168.1.' || (10 + o), 4370, 1 FROM generate_series(1, %1) o")
             .arg(Offices));
    // The address lists of a province's offices.
    exec(c, "INSERT INTO spec_locations (barangay, city_mun, province) "
            "SELECT 'Barangay ' || n, 'Municipality ' || (1 + n % 40), 'Province ' || (1 + n % 3) "
            "FROM generate_series(1, 2000) n");
    // 15 fixed dates a year for 2020 to 2024 make 75 rows. The punch insert skips these days, and
    // the DTR insert labels them.
    exec(c, QStringLiteral(
                "INSERT INTO holidays (hol_date, hol_descrip) "
                "SELECT make_date(y, m, d), CASE WHEN m IN (1, 4, 5, 6, 12) THEN 'Regular Holiday' ELSE "
                "'Special Holiday' END FROM generate_series(%1, %2) y, "
                "(VALUES (1,1),(2,25),(4,9),(5,1),(6,12),(8,21),(8,28),(11,1),(11,2),(11,30),(12,8),"
                "(12,24),(12,25),(12,30),(12,31)) h(m, d)")
                .arg(First.year())
                .arg(Last.year()));

    // The big tables load without their indexes, which are then built once
    // from the schema's own definitions.
    QStringList rebuild;
    {
        // Reads the non-primary indexes of attendance_read and data_dtr together with their
        // definitions. An index that backs a unique or exclusion constraint must be dropped as a
        // constraint and returns with ADD CONSTRAINT. The others are dropped and rebuilt from
        // pg_get_indexdef. Primary keys stay in place during the load.
        pqxx::nontransaction tx(c);
        const pqxx::result defs = tx.exec(
            "SELECT conname IS NOT NULL AS is_constraint, coalesce(conname, i.relname) AS name, t.relname AS "
            "tab, "
            "coalesce(pg_get_constraintdef(con.oid), pg_get_indexdef(ix.indexrelid)) AS def "
            "FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_class t ON t.oid = "
            "ix.indrelid "
            "LEFT JOIN pg_constraint con ON con.conindid = ix.indexrelid AND con.contype IN ('u', 'x') "
            "WHERE t.relname IN ('attendance_read', 'data_dtr') AND NOT ix.indisprimary");
        for (const auto& row : defs) {
            const QString name = QString::fromStdString(row["name"].c_str());
            const QString table = QString::fromStdString(row["tab"].c_str());
            const QString def = QString::fromStdString(row["def"].c_str());
            if (row["is_constraint"].as<bool>()) {
                tx.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, name).toStdString());
                rebuild << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3").arg(table, name, def);
            } else {
                tx.exec(QStringLiteral("DROP INDEX %1").arg(name).toStdString());
                rebuild << def;
            }
        }
    }
    // Four punches a working day (a few minutes either side of 08:00, 12:00,
    // 13:00 and 17:00), no punch on holidays, weekends or about one day in 30
    // of leave; now and then a seconds-exact double punch is not made.
    exec(
        c,
        QStringLiteral(
            "INSERT INTO attendance_read (bioid, att_date, check_mode, verify_mode) "
            "SELECT e, d + p.t + ((abs(hashint4(e * 7919 + (d - date '2020-01-01') * 31 + p.k)) % 17) - 5) "
            "* interval '1 minute' + (abs(hashint4(e + p.k * 104729 + (d - date '2020-01-01'))) % 60) "
            "* interval '1 second', p.mode, CASE WHEN e % 7 = 0 THEN 'face' ELSE 'finger' END "
            "FROM generate_series(date '%1', date '%2', interval '1 day') AS g(d0) "
            "CROSS JOIN LATERAL (SELECT g.d0::date AS d) dd "
            "CROSS JOIN generate_series(1, %3) e "
            "CROSS JOIN (VALUES (1, time '08:00', 'check-in'), (2, time '12:00', 'check-out'), "
            "(3, time '13:00', 'check-in'), (4, time '17:00', 'check-out')) p(k, t, mode) "
            "WHERE extract(isodow FROM d) < 6 AND NOT EXISTS (SELECT 1 FROM holidays h WHERE h.hol_date = d) "
            "AND abs(hashint4(e * 100003 + (d - date '2020-01-01'))) % 30 <> 0")
            .arg(First.toString(Qt::ISODate), Last.toString(Qt::ISODate))
            .arg(Employees));
    // Every day of every month of every employee, as a generation leaves it.
    exec(
        c,
        QStringLiteral(
            "INSERT INTO data_dtr (employeeid, bioid, att_dates, display_dtr, works, att_time1, att_time2, "
            "att_time3, att_time4, tardy, holidays) "
            "SELECT 10000 + e.e, e.e, d, "
            "coalesce(CASE extract(isodow FROM h.hol_date) WHEN 6 THEN 'Saturday' WHEN 7 THEN 'Sunday' ELSE "
            "h.hol_descrip END, CASE extract(isodow FROM d) WHEN 6 THEN 'Saturday' WHEN 7 THEN 'Sunday' ELSE "
            "'' END), CASE WHEN extract(isodow FROM d) IN (6, 7) THEN 0 ELSE 1 END, "
            "p.t1, p.t2, p.t3, p.t4, coalesce(p.tardy, 0), (h.hol_date IS NOT NULL)::int "
            "FROM generate_series(1, %3) e(e) "
            "CROSS JOIN (SELECT g::date AS d FROM generate_series(date '%1', date '%2', interval '1 day') g) "
            "days "
            "LEFT JOIN holidays h ON h.hol_date = days.d "
            "LEFT JOIN (SELECT bioid, att_date::date AS day, "
            "  max(att_date) FILTER (WHERE check_mode = 'check-in' AND att_date::time < '11:00') AS t1, "
            "  max(att_date) FILTER (WHERE check_mode = 'check-out' AND att_date::time < '13:00') AS t2, "
            "  max(att_date) FILTER (WHERE check_mode = 'check-in' AND att_date::time >= '11:00') AS t3, "
            "  max(att_date) FILTER (WHERE check_mode = 'check-out' AND att_date::time >= '13:00') AS t4, "
            "  sum(greatest(CASE WHEN check_mode = 'check-in' AND att_date::time < '11:00' THEN "
            "extract(hour FROM att_date) * 60 + extract(minute FROM att_date) - 480 ELSE 0 END, 0))::int AS "
            "tardy "
            "  FROM attendance_read GROUP BY 1, 2) p ON p.bioid = e.e AND p.day = days.d")
            .arg(First.toString(Qt::ISODate), Last.toString(Qt::ISODate))
            .arg(Employees));
    // The indexes are rebuilt only after both big inserts, one build each instead of upkeep on
    // every inserted row.
    for (const QString& sql : rebuild)
        exec(c, sql);
    // Fresh statistics after the load mean the plans checked in main are made on the real row
    // counts.
    exec(c, "VACUUM ANALYZE");
    return t.nsecsElapsed() / 1e9;
}

// Makes the payroll database's five years: an employee row for everyone,
// a contract per half year, and every month up to PayMonth posted (one
// monthly line, or for one in four two half-month lines) with its DTR
// register row; PayMonth has its register rows and no line yet. Returns the
// seconds it took.
double generatePayroll(const ConnectionSettings& settings) {
    pqxx::connection c(settings.conninfo());
    QElapsedTimer t;
    t.start();
    exec(c, "SET synchronous_commit = off; SET work_mem = '256MB'");
    // Same 1,000 IDs and same name expressions as the register, so the payroll search finds the
    // people in the attendance data. Every 50th person gets a suffix, and every 10th a reg_bir.
    exec(c, QStringLiteral("INSERT INTO jo_emplyee (jo_employeeid, employee_lname, employee_fname, "
                           "employee_mname, employee_ext, reg_bir) "
                           "SELECT 10000 + e, %2, %3, 'R', CASE WHEN e % 50 = 0 THEN 'Jr.' END, "
                           "CASE WHEN e % 10 = 0 THEN 2024 END FROM generate_series(1, %1) e")
                .arg(Employees)
                .arg(LastNames, FirstNames));
    // Half-year starts run from 2020-01-01 to 2024-07-01 (Last.addMonths(-5) written with day 01).
    // That is ten contracts per employee, 10,000 in all, each ending the day before the next
    // begins. Bio ID 518 in 2024: 12000 + 8 * 1000 + 4 * 500 = 22,000.
    exec(c, QStringLiteral("INSERT INTO contract_services (jo_employeeid, cdate_from, cdate_to, jo_rate) "
                           "SELECT 10000 + e, h::date, (h + interval '6 months' - interval '1 day')::date, "
                           "12000 + (e % 10) * 1000 + (extract(year FROM h) - 2020) * 500 "
                           "FROM generate_series(1, %1) e, "
                           "generate_series(date '%2', date '%3', interval '6 months') h")
                .arg(Employees)
                .arg(First.toString(Qt::ISODate), Last.addMonths(-5).toString("yyyy-MM-01")));
    // The day columns: "X" on a weekday of the line's period, else empty.
    QStringList dayColumns, dayValues;
    // Day d is "X" when the month has that day, it is a weekday, and it falls in the line's half.
    // Mode 0 takes every day, mode 1 days 1 to 15, and mode 2 the days after the 15th. Example:
    // day 20 of a mode 1 line gives true = false, so the cell stays empty.
    for (int d = 1; d <= 31; ++d) {
        dayColumns << QStringLiteral("as_%1").arg(d);
        dayValues << QStringLiteral(
                         "CASE WHEN %1 <= extract(day FROM m + interval '1 month' - interval '1 day') "
                         "AND extract(isodow FROM m + %2) < 6 AND (p.modes = 0 OR (p.modes = 1) = "
                         "(%1 <= 15)) THEN 'X' ELSE '' END")
                         .arg(d)
                         .arg(d - 1);
    }
    // Covers months 2020-01 to 2024-11, 59 in all. The 250 employees with e % 4 = 0 get modes 1
    // and 2, the other 750 one monthly line: (750 + 500) * 59 = 73,750 lines. row_number serves as
    // both ID and duplicate_id. Bio ID 518 is monthly at 20000: rate_day 20000 / 22 = 909, BIR
    // 1,000, deductions 850 + 1,000 = 1,850, net 18,150.
    exec(c, QStringLiteral(
                "INSERT INTO dtr_payroll (dtr_payrollid, jo_employeeid, date_pay, duplicate_id, modes, "
                "rate_day, rate_month, num_worked, absents, tardy_deduc, gross_pay, pag_ibig, sss, medicare, "
                "bir_deduct, total_deduc, net_pay, contract_ids, %4) "
                "SELECT n, e, m, n, p.modes, rate / 22, rate, 22, 0, 0, g, 100, 500, 250, g / 20, "
                "850 + g / 20, g - 850 - g / 20, 0, %5 "
                "FROM (SELECT row_number() OVER () AS n, 10000 + e AS e, m::date AS m, "
                "12000 + (e % 10) * 1000 AS rate, modes "
                "FROM generate_series(1, %1) e, generate_series(date '%2', date '%3', interval '1 month') m, "
                "LATERAL (SELECT unnest(CASE WHEN e % 4 = 0 THEN ARRAY[1, 2] ELSE ARRAY[0] END) AS modes) "
                "md) p, LATERAL (SELECT CASE WHEN p.modes = 0 THEN p.rate ELSE p.rate / 2 END AS g) gg")
                .arg(Employees)
                .arg(First.toString(Qt::ISODate), PayMonth.first().addMonths(-1).toString(Qt::ISODate))
                .arg(dayColumns.join(", "), dayValues.join(", ")));
    // Moves the serial past the explicit IDs, so rows inserted later through the column's default
    // get IDs above them.
    exec(c, "SELECT setval(pg_get_serial_sequence('dtr_payroll', 'dtr_payrollid'), max(dtr_payrollid)) "
            "FROM dtr_payroll");
    // One register row per posted line; a second-half line starts 15 days after date_pay, so
    // 2024-11-01 gives 2024-11-16. Then each employee gets a PayMonth row with no dtr_data, 74,750
    // rows in all.
    exec(c, QStringLiteral("INSERT INTO dtr_final (jo_employeeid, date_start, dtr_data) "
                           "SELECT jo_employeeid, date_pay + CASE WHEN modes = 2 THEN 15 ELSE 0 END, "
                           "dtr_payrollid FROM dtr_payroll ORDER BY jo_employeeid, date_pay, modes;"
                           "INSERT INTO dtr_final (jo_employeeid, date_start) "
                           "SELECT 10000 + e, date '%2' FROM generate_series(1, %1) e")
                .arg(Employees)
                .arg(PayMonth.first().toString(Qt::ISODate)));
    exec(c, "VACUUM ANALYZE");
    return t.nsecsElapsed() / 1e9;
}

// The table name is spliced into the SQL text; main passes only fixed names.
qint64 countOf(DataCon& db, const QString& table) {
    return db.query(QStringLiteral("SELECT count(*) AS n FROM %1").arg(table))
        .toLongLong(0, QStringLiteral("n"));
}

// A download of 20,000 punches of January 2025 (20 per employee) from a
// terminal that sends at full speed; median seconds of three, the punches
// deleted again after each.
double downloadSeconds(const ConnectionSettings& settings) {
    // The download runs on a connection of its own, apart from main's two.
    DataCon db(settings);
    db.connect();
    sim::SimulatorState state;
    QStringList ids;
    for (int e = 1; e <= Employees; ++e)
        ids << QString::number(e);
    // The simulator knows users 1 to 1000 and holds 20,000 punches dated from 2025-01-01, after
    // Last, so they cannot meet the generated years.
    state.ensureUsers(ids);
    state.generatePunches(20000, ids, QDate(2025, 1, 1));
    sim::SimulatorOptions options;
    // No pause between the terminal's chunks, so the time is spent storing rather than waiting on
    // the device.
    options.chunkPauseMs = 0;
    sim::ZkSimulator terminalSim(options, state);
    terminalSim.start();
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        // The same state goes back to the simulator before each of the three runs.
        terminalSim.setState(state);
        ZkTerminal terminal;
        QElapsedTimer t;
        t.start();
        const DownloadResult r =
            AttendanceDownloader(db, terminal).run({"Bench", "127.0.0.1", terminalSim.port(), 1});
        runs.push_back(t.nsecsElapsed() / 1e9);
        // If fewer or more than 20,000 punches are stored, the whole bench stops through main's
        // catch.
        if (r.stored != 20000)
            throw std::runtime_error("the download did not store 20,000 punches");
        // Removes what this run stored, so the next run, and the timing on the other database,
        // start from the same rows.
        db.execute(QStringLiteral("DELETE FROM attendance_read WHERE att_date >= '2025-01-01'"));
    }
    return median(runs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // argv[1] is the results file. "--reuse" as argv[2] keeps the existing data and skips both
    // generations, and their times then show as 0. --reuse works only after a results path.
    const QString results = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench/RESULTS.md");
    const bool skipGenerate = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("--reuse");
    try {
        const ConnectionSettings scale = test::serverSettings(QStringLiteral("orv_scale"));
        const ConnectionSettings empty = test::serverSettings(QStringLiteral("orv_empty"));
        const ConnectionSettings payrollSettings = test::serverSettings(QStringLiteral("orv_scale_payroll"));
        double generated = 0;
        double generatedPayroll = 0;
        if (!skipGenerate) {
            std::printf("generating five years...\n");
            std::fflush(stdout);
            generated = generate(scale);
            std::printf("generating the payroll's five years...\n");
            std::fflush(stdout);
            generatedPayroll = generatePayroll(payrollSettings);
        }
        DataCon db(scale);
        db.connect();
        DataCon payroll(payrollSettings);
        payroll.connect();
        // The counts are read from the databases, so a --reuse run reports the data actually
        // present.
        const qint64 punches = countOf(db, "attendance_read");
        const qint64 days = countOf(db, "data_dtr");
        const qint64 payrollLines = countOf(payroll, "dtr_payroll");
        const qint64 finals = countOf(payroll, "dtr_final");
        const qint64 contracts = countOf(payroll, "contract_services");
        std::printf("data: %lld punches, %lld DTR days, made in %.1f s; payroll: %lld lines, %lld register "
                    "rows, %lld contracts, made in %.1f s\n",
                    static_cast<long long>(punches), static_cast<long long>(days), generated,
                    static_cast<long long>(payrollLines), static_cast<long long>(finals),
                    static_cast<long long>(contracts), generatedPayroll);

        // The plans come to the two connections as notices.
        std::unique_ptr<Notices> notices;
        std::unique_ptr<Notices> payrollNotices;
        // The transaction only reaches the raw pqxx connection; the handlers register on that
        // connection and outlive the transaction.
        db.transaction([&](Transaction& t) { notices = std::make_unique<Notices>(t.raw().conn()); });
        payroll.transaction(
            [&](Transaction& t) { payrollNotices = std::make_unique<Notices>(t.raw().conn()); });

        QString table = QStringLiteral(
            "| Screen | Action | Median (ms) | Target (ms) | In the server (ms, plan run) | Rows "
            "of the big tables read (plan) | Plan check |\n|---|---|---:|---:|---:|---:|---|\n");
        QString plans;
        int failures = 0;
        const QString loadBefore = loadAverage();
        for (const Timed& s : timedStatements()) {
            // The warm-up run is not timed.
            s.run(db, payroll); // warm
            std::vector<double> ms;
            for (int i = 0; i < 7; ++i) {
                QElapsedTimer t;
                t.start();
                s.run(db, payroll);
                ms.push_back(t.nsecsElapsed() / 1e6);
            }
            const double m = median(ms);
            // For the single explained run, both sessions load auto_explain. It logs every
            // statement (minimum duration 0) with ANALYZE's actual rows, as JSON notices sent to
            // the client, nested statements included, without per-node timing.
            for (DataCon* c : {&db, &payroll}) {
                c->query(QStringLiteral("LOAD 'auto_explain'"));
                c->query(QStringLiteral(
                    "SET auto_explain.log_min_duration = 0; SET auto_explain.log_analyze = on; "
                    "SET auto_explain.log_format = json; SET auto_explain.log_level = notice; "
                    "SET auto_explain.log_nested_statements = on; SET auto_explain.log_timing = off; "
                    "SET client_min_messages = notice"));
            }
            // Throws away whatever was already collected, so the check sees only the explained
            // run.
            notices->take();
            payrollNotices->take();
            s.run(db, payroll);
            // Both connections' notices are checked as one text, so rows and durations add up over
            // both databases.
            const PlanCheck check = checkPlans(notices->take() + payrollNotices->take());
            for (DataCon* c : {&db, &payroll})
                c->query(QStringLiteral("SET auto_explain.log_min_duration = -1"));
            // Example: "verifier" allows 0 rows, so reading a single row of data_dtr fails it. A
            // row is ok only if it also stays within targetMs.
            const bool planOk = check.seqScans.isEmpty() && check.bigRows <= s.maxBigRows;
            const bool ok = planOk && m <= s.targetMs;
            failures += ok ? 0 : 1;
            // The verdict cell speaks for the plan only; a missed time shows in the median and
            // target columns and still counts as a failure.
            const QString verdict =
                (planOk ? QStringLiteral("ok") : QStringLiteral("**FAILED**")) +
                (check.seqScans.isEmpty()
                     ? QString()
                     : QStringLiteral(": sequential scan of %1").arg(check.seqScans.join(", "))) +
                QStringLiteral(" (at most %1)").arg(s.maxBigRows);
            table += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |\n")
                         .arg(s.screen, s.action)
                         .arg(m, 0, 'f', 1)
                         .arg(s.targetMs, 0, 'f', 0)
                         .arg(check.serverMs, 0, 'f', 1)
                         .arg(check.bigRows)
                         .arg(verdict);
            // One line per row, listing its big-table nodes or "no big table".
            plans +=
                QStringLiteral("- %1, %2: %3\n")
                    .arg(s.screen, s.action,
                         check.nodes.isEmpty() ? QStringLiteral("no big table") : collapsed(check.nodes));
            std::printf("%-40s %-55s %8.1f ms (target %g, server %.1f)  rows read %lld  %s\n",
                        s.screen.toUtf8().constData(), s.action.toUtf8().constData(), m, s.targetMs,
                        check.serverMs, static_cast<long long>(check.bigRows), ok ? "ok" : "FAILED");
            std::fflush(stdout);
        }
        const QString loadAfter = loadAverage();
        // The handlers are dropped before the downloads, which use their own connections.
        notices.reset();
        payrollNotices.reset();

        const double onScale = downloadSeconds(scale);
        const double onEmpty = downloadSeconds(empty);
        // Empty-database seconds divided by full-database seconds: 1.2 s against 2.0 s gives 0.6.
        // Below 0.5, storing into the full database runs at less than half the empty speed, and
        // that counts as one more failure.
        const double ratio = onEmpty / onScale;
        std::printf(
            "download of 20,000 punches: %.2f s into five years, %.2f s into an empty database (speed %.2f "
            "of the empty one's)\n",
            onScale, onEmpty, ratio);
        failures += ratio >= 0.5 ? 0 : 1;

        // Each arg fills the lowest placeholder left, and a two-string arg fills two: First and
        // Last land in %6 and %7, and the load averages in %11 and %12. Each text is filled before
        // the texts are joined, so table and plans are never searched for placeholders.
        const QString section =
            QStringLiteral("## Five years of data (bench/scale)\n\n"
                           "Run %1 on %2 cores (load average %11 when the timings began, %12 at their "
                           "end). Data: %3 employees in %4 offices, %5 punches (%6 to %7) and "
                           "%8 DTR days, "
                           "holidays, %9 offices' terminals, 2,000 places of the address lists; made with "
                           "set-based SQL in %10 s (target: under 120 s). ")
                .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm"))
                .arg(QThread::idealThreadCount())
                .arg(Employees)
                .arg(Offices)
                .arg(punches)
                .arg(First.toString(Qt::ISODate), Last.toString(Qt::ISODate))
                .arg(days)
                .arg(Offices)
                .arg(generated, 0, 'f', 1)
                .arg(loadBefore, loadAfter) +
            QStringLiteral("The payroll database (its schema as db/payroll.sql makes it) holds %1 employee "
                           "rows, %2 contracts (one per half year), %3 payroll lines and %4 DTR register "
                           "rows (every month posted up to %5, a quarter of the workers by half months; "
                           "%6 not yet), made in %7 s.\n\n"
                           "Each time is the median of 7 runs of the program's own call (after one warm run) "
                           "on one connection to each database; the rows read come from the statements' "
                           "plans (auto_explain, EXPLAIN ANALYZE, on both connections), counted over the "
                           "scans of the tables that grow with the years (%8) with the rows their filters "
                           "removed; a sequential scan of any of them fails the check. *In the server* is "
                           "the sum of the statements' durations in that run as auto_explain reports them "
                           "(with EXPLAIN ANALYZE's counting, so a little above a plain run): the rest of "
                           "the median is the program's own work and the way over the connection. The "
                           "month list of "
                           "Data to DTR runs no statement (the month names are the program's).\n\n")
                .arg(Employees)
                .arg(contracts)
                .arg(payrollLines)
                .arg(finals)
                .arg(PayMonth.first().addMonths(-1).toString("yyyy-MM"), PayMonth.first().toString("yyyy-MM"))
                .arg(generatedPayroll, 0, 'f', 1)
                .arg(BigTables.join(", ")) +
            table +
            QStringLiteral(
                "\nDownload of 20,000 new punches (a terminal sending at full speed, the whole road): "
                "%1 s into the five years, %2 s into an empty database: storing at %3 of the empty "
                "database's speed (target: at least 0.5).\n\nPlans:\n\n")
                .arg(onScale, 0, 'f', 2)
                .arg(onEmpty, 0, 'f', 2)
                .arg(ratio, 0, 'f', 2) +
            plans + QStringLiteral("\nRepeat: `bench/scale/run.sh`.\n");
        // The results are written before the failure count is checked, so a failing run still
        // records its figures.
        bench::writeResultsSection(results, QStringLiteral("scale"), section);
        if (failures > 0) {
            std::fprintf(stderr, "bench_scale: %d figure(s) missed the target\n", failures);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_scale: %s\n", e.what());
        return 1;
    }
    return 0;
}
