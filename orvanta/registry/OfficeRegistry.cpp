/*
 * Reads and writes offices and their terminals through DataCon, turning rows into Office and
 * TerminalAddress values and every refusal into a UserError or an OfficeSave outcome. Names are
 * matched without regard to letter case or outer blanks, against both the full and the short name.
 * Writes check for a clash inside a transaction. They also turn a unique-index violation from a
 * concurrent save into the same answer. Removing an office first counts the user accounts, persons
 * and terminals that refer to it, with locks held until the delete. Terminal writes validate the
 * address, port and machine number first and allow one terminal per office.
 */
#include "OfficeRegistry.h"

#include "data/DataCon.h"
#include "data/Errors.h"

#include <QRegularExpression>

#include <pqxx/except>

namespace orv {

namespace {

// The column list shared by every office SELECT, so officesFrom finds each column it reads by
// name.
const QString OfficeColumns = QStringLiteral(
    "officeid, off_name, off_short, off_address, off_contact, off_barangay, off_citymun, off_province, "
    "off_zipcode");

// Whole-text equality without letter case; no pattern characters.
const QString AnswersTo = QStringLiteral(
    "(lower(btrim(off_name)) = lower(btrim($1)) OR lower(btrim(off_short)) = lower(btrim($1)))");

// The inner join leaves out terminal rows whose officeid matches no office. Callers append their
// own WHERE or ORDER BY to this text.
const QString TerminalColumns =
    QStringLiteral("SELECT offices.officeid, off_name, zkteco_ipadd, zkteco_port, zkteco_devicenum "
                   "FROM zkteco_devices INNER JOIN offices ON zkteco_devices.officeid = offices.officeid");

// Keeps the query's row order; the braces follow the Office field order.
std::vector<Office> officesFrom(const QueryResult& r) {
    std::vector<Office> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        out.push_back({r.toInt(i, "officeid"), r.text(i, "off_name"), r.text(i, "off_short"),
                       r.text(i, "off_address"), r.text(i, "off_contact"), r.text(i, "off_barangay"),
                       r.text(i, "off_citymun"), r.text(i, "off_province"), r.text(i, "off_zipcode")});
    return out;
}

std::vector<TerminalAddress> terminalsFrom(const QueryResult& r) {
    std::vector<TerminalAddress> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i) {
        TerminalAddress a;
        a.officeid = r.toInt(i, "officeid");
        a.officeName = r.text(i, "off_name");
        // The address is trimmed on reading, so stored blanks never reach a caller.
        a.address = r.text(i, "zkteco_ipadd").trimmed();
        // A null port reads as 4370 and a null machine number as 1.
        a.port = r.isNull(i, "zkteco_port") ? 4370 : r.toInt(i, "zkteco_port");
        a.machineNumber = r.isNull(i, "zkteco_devicenum") ? 1 : r.toInt(i, "zkteco_devicenum");
        out.push_back(a);
    }
    return out;
}

// What another office answers to: its name or its short name, letter case
// and blanks at either end ignored (the unique indexes of offices).
const QString TakenBy =
    QStringLiteral("SELECT off_name FROM offices WHERE (lower(btrim(off_name)) = lower($1) OR "
                   "lower(btrim(off_short)) = lower($2))");

// The second of two saves of one name: refused by an office index.
bool isOfficeNameIndex(const pqxx::unique_violation& e) {
    // The index is recognised by its name appearing in the server's error text.
    const std::string what = e.what();
    return what.find("offices_name_key") != std::string::npos ||
           what.find("offices_short_key") != std::string::npos;
}

// For example, counted(1, "terminal", "terminals") gives "1 terminal", and a count of 0 takes the
// plural.
QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

QString terminalText(const QString& address, int port) {
    return QStringLiteral("%1:%2").arg(address).arg(port);
}

// Gives "name (short)", or only the name when the short name is blank.
QString described(const Office& o) {
    return o.shortName.trimmed().isEmpty() ? o.name : QStringLiteral("%1 (%2)").arg(o.name, o.shortName);
}

} // namespace

// Because the text is compared with both columns, one text can match one office's name and
// another's short name. That case, or several equal names, is refused with all matches listed in
// officeid order.
std::optional<Office> OfficeRegistry::lookup(const QString& name) {
    const std::vector<Office> found = officesFrom(m_db.query(
        QStringLiteral("SELECT %1 FROM offices WHERE %2 ORDER BY officeid").arg(OfficeColumns, AnswersTo),
        SqlParams().add(name)));
    if (found.empty())
        return std::nullopt;
    if (found.size() > 1) {
        QStringList names;
        for (const Office& o : found)
            names << described(o);
        throw UserError(QStringLiteral("More than one office answers to \"%1\": %2. Give the office's full "
                                       "name.")
                            .arg(name.trimmed(), names.join(QStringLiteral(" and "))));
    }
    return found.front();
}

// When nothing matches, the error lists every office by name, or "(none)" when there are no
// offices.
Office OfficeRegistry::find(const QString& name) {
    if (auto office = lookup(name))
        return *office;
    QStringList names;
    for (const Office& o : offices())
        names << o.name;
    throw UserError(QStringLiteral("There is no office named \"%1\". The offices are: %2.")
                        .arg(name.trimmed(),
                             names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
}

// Returns the first row found for the id, or nothing.
std::optional<Office> OfficeRegistry::byId(int officeid) {
    const std::vector<Office> found = officesFrom(
        m_db.query(QStringLiteral("SELECT %1 FROM offices WHERE officeid = $1").arg(OfficeColumns),
                   SqlParams().add(officeid)));
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// Ordering by officeid after the name keeps offices with equal names in a stable order.
std::vector<Office> OfficeRegistry::offices() {
    return officesFrom(
        m_db.query(QStringLiteral("SELECT %1 FROM offices ORDER BY off_name, officeid").arg(OfficeColumns)));
}

std::vector<TerminalAddress> OfficeRegistry::terminals() {
    return terminalsFrom(
        m_db.query(TerminalColumns + QStringLiteral(" ORDER BY off_name, offices.officeid")));
}

// This has no ORDER BY, so when several rows share the office, which one terminalOf takes is up to
// the server.
std::vector<TerminalAddress> OfficeRegistry::terminalsOf(int officeid) {
    return terminalsFrom(m_db.query(TerminalColumns + QStringLiteral(" WHERE offices.officeid = $1"),
                                    SqlParams().add(officeid)));
}

// Gives one name per terminal row, in the order of terminals().
QStringList OfficeRegistry::terminalOfficeNames() {
    QStringList names;
    for (const TerminalAddress& t : terminals())
        names << t.officeName;
    return names;
}

// Throws through find when the name matches no office or several. Returns nothing when the office
// has no terminal.
std::optional<TerminalAddress> OfficeRegistry::terminalOf(const QString& name) {
    const Office office = find(name);
    const std::vector<TerminalAddress> rows = terminalsOf(office.officeid);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// Joins the nonzero counts with commas and a final "and". For example, 2 users, 1 person and 3
// terminals give "2 user accounts, 1 registered person and 3 terminals". One part is returned
// alone, and none gives an empty text.
QString OfficeReferences::described() const {
    QStringList parts;
    if (users > 0)
        parts << counted(users, "user account", "user accounts");
    if (persons > 0)
        parts << counted(persons, "registered person", "registered persons");
    if (terminals > 0)
        parts << counted(terminals, "terminal", "terminals");
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Refuses a blank name or short name with a default OfficeSave before touching the database. The
// clash check and the insert run in one transaction.
OfficeSave OfficeRegistry::insert(const Office& typed) {
    const QString name = typed.name.trimmed();
    const QString shortName = typed.shortName.trimmed();
    if (name.isEmpty() || shortName.isEmpty())
        return {};
    try {
        return m_db.transaction([&](Transaction& t) -> OfficeSave {
            // A clash found here returns Duplicate with id 0, and nothing is inserted.
            if (!t.query(TakenBy, SqlParams().add(name).add(shortName)).empty())
                return {OfficeSave::Outcome::Duplicate, 0};
            // The address, barangay, city and province are stored with initcap. The name, short
            // name, contact and zip code are stored trimmed but otherwise as typed.
            const QueryResult r =
                t.query(QStringLiteral(
                            "INSERT INTO offices(off_name, off_short, off_address, off_contact, "
                            "off_barangay, off_citymun, off_province, off_zipcode) VALUES ($1, $2, "
                            "initcap($3), $4, initcap($5), initcap($6), initcap($7), $8) RETURNING officeid"),
                        SqlParams()
                            .add(name)
                            .add(shortName)
                            .add(typed.address.trimmed())
                            .add(typed.contact.trimmed())
                            .add(typed.barangay.trimmed())
                            .add(typed.citymun.trimmed())
                            .add(typed.province.trimmed())
                            .add(typed.zipcode.trimmed()));
            // The new id comes from the single RETURNING row.
            return {OfficeSave::Outcome::Saved, r.toInt(0, QStringLiteral("officeid"))};
        });
    } catch (const pqxx::unique_violation& e) {
        // Only a violation of the two office name indexes becomes Duplicate; any other is rethrown
        // unchanged.
        if (!isOfficeNameIndex(e))
            throw;
        return {OfficeSave::Outcome::Duplicate, 0};
    }
}

OfficeSave OfficeRegistry::update(const Office& typed) {
    // The test takes the trimmed texts; the row keeps the name, short name,
    // contact and zip code as typed.
    if (typed.name.trimmed().isEmpty() || typed.shortName.trimmed().isEmpty())
        return {};
    try {
        return m_db.transaction([&](Transaction& t) -> OfficeSave {
            // The officeid <> $3 term keeps the office from clashing with itself, so saving it
            // with its own names is allowed.
            if (!t.query(TakenBy + QStringLiteral(" AND officeid <> $3"), SqlParams()
                                                                              .add(typed.name.trimmed())
                                                                              .add(typed.shortName.trimmed())
                                                                              .add(typed.officeid))
                     .empty())
                return {OfficeSave::Outcome::Duplicate, 0};
            const qint64 changed = t.execute(
                QStringLiteral("UPDATE offices SET off_name = $1, off_short = $2, off_address = initcap($3), "
                               "off_contact = $4, off_barangay = initcap($5), off_citymun = initcap($6), "
                               "off_province = initcap($7), off_zipcode = $8 WHERE officeid = $9"),
                SqlParams()
                    .add(typed.name)
                    .add(typed.shortName)
                    .add(typed.address.trimmed())
                    .add(typed.contact)
                    .add(typed.barangay.trimmed())
                    .add(typed.citymun.trimmed())
                    .add(typed.province.trimmed())
                    .add(typed.zipcode)
                    .add(typed.officeid));
            // Zero changed rows means no office has that officeid any more.
            if (changed == 0)
                throw UserError(QStringLiteral("The office \"%1\" was removed meanwhile; nothing was saved.")
                                    .arg(typed.name.trimmed()));
            return {OfficeSave::Outcome::Saved, typed.officeid};
        });
    } catch (const pqxx::unique_violation& e) {
        if (!isOfficeNameIndex(e))
            throw;
        return {OfficeSave::Outcome::Duplicate, 0};
    }
}

namespace {

// The three counts are scalar subqueries with no FROM, so the result always has exactly one row
// and referencesFrom can read row 0.
const QString CountReferences =
    QStringLiteral("SELECT (SELECT count(*) FROM end_user WHERE officeid = $1) AS users, "
                   "(SELECT count(*) FROM bioemp_profile WHERE officeid = $1) AS persons, "
                   "(SELECT count(*) FROM zkteco_devices WHERE officeid = $1) AS terminals");

OfficeReferences referencesFrom(const QueryResult& r) {
    return {r.toInt(0, QStringLiteral("users")), r.toInt(0, QStringLiteral("persons")),
            r.toInt(0, QStringLiteral("terminals"))};
}

} // namespace

OfficeReferences OfficeRegistry::references(int officeid) {
    return referencesFrom(m_db.query(CountReferences, SqlParams().add(officeid)));
}

namespace {

// The office's name when it may be removed; else a UserError saying why.
// With lock, the office row is locked and no account, person or terminal can
// join it (they have no foreign key to hold them off) until the end of the
// transaction.
QString requireRemovable(Transaction& t, int officeid, int loggedInOffice, bool lock) {
    // With lock, FOR UPDATE holds the office row until the transaction ends.
    const QueryResult office = t.query(QStringLiteral("SELECT off_name FROM offices WHERE officeid = $1") +
                                           (lock ? QStringLiteral(" FOR UPDATE") : QString()),
                                       SqlParams().add(officeid));
    if (office.empty())
        throw UserError(QStringLiteral("That office was removed meanwhile."));
    const QString name = office.text(0, 0);
    // This check comes after the existence check, so a vanished office is reported as removed, not
    // as the user's own.
    if (officeid == loggedInOffice)
        throw UserError(
            QStringLiteral(
                "The office \"%1\" is your own office (of the logged-in user); it cannot be removed.")
                .arg(name));
    if (lock) {
        // SET LOCAL limits the wait for the lock to 10 s for this transaction only. SHARE MODE
        // lets others read the three tables but blocks their inserts, updates and deletes until
        // commit, so the counts below cannot change before the delete.
        t.execute(QStringLiteral("SET LOCAL lock_timeout = '10s'"));
        t.execute(QStringLiteral("LOCK TABLE end_user, bioemp_profile, zkteco_devices IN SHARE MODE"));
    }
    const OfficeReferences refs = referencesFrom(t.query(CountReferences, SqlParams().add(officeid)));
    // The verb follows the total: one reference gives, for example, "1 terminal refers to it",
    // more give "refer".
    if (refs.any())
        throw UserError(QStringLiteral("The office \"%1\" cannot be removed: %2 %3 to it.")
                            .arg(name, refs.described(),
                                 refs.users + refs.persons + refs.terminals == 1 ? QStringLiteral("refers")
                                                                                 : QStringLiteral("refer")));
    return name;
}

} // namespace

// Runs the same checks without locks, so a caller can ask before removing. remove checks again
// under locks, because the answer can change in between.
QString OfficeRegistry::checkRemovable(int officeid, int loggedInOffice) {
    return m_db.transaction(
        [&](Transaction& t) { return requireRemovable(t, officeid, loggedInOffice, false); });
}

// Check and delete share one transaction, so the locks taken by requireRemovable still hold when
// the row is deleted.
void OfficeRegistry::remove(int officeid, int loggedInOffice) {
    m_db.transaction([&](Transaction& t) {
        requireRemovable(t, officeid, loggedInOffice, true);
        t.execute(QStringLiteral("DELETE FROM offices WHERE officeid = $1"), SqlParams().add(officeid));
    });
}

TerminalAddress OfficeRegistry::parseTerminal(const QString& address, const QString& port,
                                              const QString& machineNumber) {
    // The text is trimmed and must be a whole number within low and high. Otherwise the error
    // names the field and its range.
    const auto number = [](const QString& text, const QString& what, int low, int high) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < low || value > high)
            throw UserError(
                QStringLiteral("The %1 must be a whole number from %2 to %3.").arg(what).arg(low).arg(high));
        return value;
    };
    TerminalAddress t;
    t.address = address.trimmed();
    t.port = number(port, QStringLiteral("port"), 1, 65535);
    // officeid is not set here. validateTerminal then checks the address and repeats the range
    // checks it also applies to values built elsewhere.
    t.machineNumber = number(machineNumber, QStringLiteral("machine number"), 1, 255);
    validateTerminal(t);
    return t;
}

void OfficeRegistry::validateTerminal(const TerminalAddress& t) {
    const QString a = t.address.trimmed();
    if (a.isEmpty())
        throw UserError(QStringLiteral("Please enter the terminal's address: an IPv4 address such as "
                                       "192.168.1.201, or a host name."));
    // Dotted numbers are an IPv4 address: four parts from 0 to 255.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (dotted.match(a).hasMatch()) {
        const QStringList parts = a.split(u'.');
        bool valid = parts.size() == 4;
        for (const QString& part : parts)
            valid = valid && part.size() <= 3 && part.toInt() <= 255;
        if (!valid)
            throw UserError(QStringLiteral("\"%1\" is not an IPv4 address: it has four numbers from 0 to 255 "
                                           "separated by dots, such as 192.168.1.201.")
                                .arg(a));
    } else {
        // A host name: labels of letters, digits and hyphens (no hyphen at
        // either end of a label), at most 63 characters each and 253 in all.
        static const QRegularExpression label(
            QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
        // Text with any letter or hyphen is judged as a host name. Each dot-separated label must
        // match; an empty label from ".." or an end dot fails.
        const QStringList labels = a.split(u'.');
        bool valid = a.size() <= 253;
        for (const QString& l : labels)
            valid = valid && label.match(l).hasMatch();
        if (!valid)
            throw UserError(QStringLiteral("\"%1\" is neither an IPv4 address nor a host name: a host name "
                                           "has letters, digits, hyphens and dots only, such as "
                                           "terminal1.office.local.")
                                .arg(a));
    }
    // These checks matter for addTerminal and updateTerminal, which pass values not built by
    // parseTerminal.
    if (t.port < 1 || t.port > 65535)
        throw UserError(QStringLiteral("The port must be a whole number from 1 to 65535."));
    if (t.machineNumber < 1 || t.machineNumber > 255)
        throw UserError(QStringLiteral("The machine number must be a whole number from 1 to 255."));
}

namespace {

// The office's name, with its row locked against removal until the end of
// the transaction.
QString lockedOfficeName(Transaction& t, int officeid) {
    // A missing office gives a UserError asking to pick it again. Otherwise the row is held with
    // FOR SHARE.
    const QueryResult r =
        t.query(QStringLiteral("SELECT off_name FROM offices WHERE officeid = $1 FOR SHARE"),
                SqlParams().add(officeid));
    if (r.empty())
        throw UserError(QStringLiteral("That office no longer exists; pick the office again."));
    return r.text(0, 0);
}

// Refuses a second terminal row for an office.
void requireNoTerminal(Transaction& t, int officeid, const QString& name) {
    // One row is enough to refuse. The error shows the existing terminal as address:port.
    const QueryResult r = t.query(
        QStringLiteral("SELECT zkteco_ipadd, zkteco_port FROM zkteco_devices WHERE officeid = $1 LIMIT 1"),
        SqlParams().add(officeid));
    if (!r.empty())
        throw UserError(
            QStringLiteral("The office \"%1\" has a terminal already (%2). An office has one "
                           "terminal: edit or remove that one.")
                .arg(name, terminalText(r.text(0, 0).trimmed(), r.toInt(0, QStringLiteral("zkteco_port")))));
}

// Used when the unique index refuses an insert or move. That happens when another workstation
// stored a terminal between requireNoTerminal and the write.
QString oneTerminalOnly(const QString& name) {
    return QStringLiteral("The office \"%1\" has a terminal already (added at another workstation just "
                          "now). An office has one terminal: edit or remove that one.")
        .arg(name);
}

bool isTerminalOfficeKey(const pqxx::unique_violation& e) {
    return std::string(e.what()).find("zkteco_devices_office_key") != std::string::npos;
}

} // namespace

// Validation runs before any transaction opens. name lives outside the lambda because the catch
// needs it. It is set by lockedOfficeName before the insert that can raise the violation.
void OfficeRegistry::addTerminal(const TerminalAddress& terminal) {
    validateTerminal(terminal);
    QString name;
    try {
        m_db.transaction([&](Transaction& t) {
            name = lockedOfficeName(t, terminal.officeid);
            requireNoTerminal(t, terminal.officeid, name);
            t.execute(QStringLiteral("INSERT INTO zkteco_devices (officeid, zkteco_ipadd, zkteco_port, "
                                     "zkteco_devicenum) VALUES ($1, $2, $3, $4)"),
                      SqlParams()
                          .add(terminal.officeid)
                          .add(terminal.address.trimmed())
                          .add(terminal.port)
                          .add(terminal.machineNumber));
        });
    } catch (const pqxx::unique_violation& e) {
        if (!isTerminalOfficeKey(e))
            throw;
        throw UserError(oneTerminalOnly(name));
    }
}

// officeid picks the terminal row by its current office, and terminal.officeid is the office it is
// saved under. Only a move to another office needs the one-terminal check, since the row itself
// would match otherwise.
void OfficeRegistry::updateTerminal(int officeid, const TerminalAddress& terminal) {
    validateTerminal(terminal);
    QString name;
    try {
        m_db.transaction([&](Transaction& t) {
            name = lockedOfficeName(t, terminal.officeid);
            if (terminal.officeid != officeid)
                requireNoTerminal(t, terminal.officeid, name);
            const qint64 changed =
                t.execute(QStringLiteral(
                              "UPDATE zkteco_devices SET officeid = $1, zkteco_ipadd = $2, zkteco_port = $3, "
                              "zkteco_devicenum = $4 WHERE officeid = $5"),
                          SqlParams()
                              .add(terminal.officeid)
                              .add(terminal.address.trimmed())
                              .add(terminal.port)
                              .add(terminal.machineNumber)
                              .add(officeid));
            // Zero changed rows means the current office has no terminal row any more.
            if (changed == 0)
                throw UserError(QStringLiteral("That terminal was removed meanwhile; nothing was saved."));
        });
    } catch (const pqxx::unique_violation& e) {
        if (!isTerminalOfficeKey(e))
            throw;
        throw UserError(oneTerminalOnly(name));
    }
}

// A single DELETE with no transaction; deleting nothing is reported as a UserError.
void OfficeRegistry::removeTerminal(int officeid) {
    if (m_db.execute(QStringLiteral("DELETE FROM zkteco_devices WHERE officeid = $1"),
                     SqlParams().add(officeid)) == 0)
        throw UserError(QStringLiteral("That office has no terminal to remove."));
}

// Each list is the distinct, sorted, non-null values of one column of spec_locations.
AddressChoices OfficeRegistry::addressChoices() {
    const auto column = [this](const QString& sql) {
        const QueryResult r = m_db.query(sql);
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            if (!r.isNull(i, 0))
                out << r.text(i, 0);
        return out;
    };
    return {column(QStringLiteral("Select distinct barangay from spec_locations order by barangay")),
            column(QStringLiteral("Select distinct city_mun from spec_locations order by city_mun")),
            column(QStringLiteral("Select distinct province from spec_locations order by province"))};
}

// Built once, on the first call, and shared afterwards. Both names are matched with ilike against
// the one bound value, whose default % matches any non-null name or short name.
const NamedQuery& OfficeRegistry::officeList() {
    static const NamedQuery query(
        QStringLiteral("officeList"),
        {QStringLiteral("SELECT officeid, off_name, off_short, off_address, off_contact, off_barangay, "
                        "off_citymun, off_province, off_zipcode "),
         QStringLiteral("FROM offices WHERE off_name ilike :value or off_short ilike :value")},
        SqlParams().bind(QStringLiteral("value"), QStringLiteral("%")));
    return query;
}

} // namespace orv
