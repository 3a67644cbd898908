// The office frame's rules on the registry: save with the duplicate rule,
// remove with its references, and the terminal rows of the offices.
#include "data/Errors.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"
#include "registry/OfficeRegistry.h"

#include <gtest/gtest.h>

#include <pqxx/connection>
#include <pqxx/transaction>

#include <chrono>
#include <future>
#include <thread>

using namespace orv;

namespace {

using Outcome = OfficeSave::Outcome;

// Arguments follow the Office aggregate's field order. The seven text fields after the short name
// default to empty, so a case gives only the fields it tests.
Office office(int officeid, const QString& name, const QString& shortName, const QString& address = {},
              const QString& contact = {}, const QString& barangay = {}, const QString& citymun = {},
              const QString& province = {}, const QString& zipcode = {}) {
    return Office{officeid, name, shortName, address, contact, barangay, citymun, province, zipcode};
}

// Each test starts from offices 1 to 3. Offices with a given officeid bypass the serial, so setval
// moves the sequence to 3 and the next insert gets officeid 4 instead of clashing with office 1.
class OfficeSaveTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database().exec(
            "INSERT INTO offices (officeid, off_name, off_short, off_address, off_contact, off_barangay, "
            "off_citymun, off_province, off_zipcode) VALUES "
            "(1, 'Municipal Mayor''s Office', 'MMO', 'Rizal Street', '940-1101', 'Poblacion', 'San "
            "Leonardo', "
            "'Nueva Ecija', '3102'), (2, 'Records', 'RX1', '', '', '', '', '', ''), "
            "(3, 'Engineering', 'ENG', '', '', '', '', '', '');"
            "SELECT setval(pg_get_serial_sequence('offices', 'officeid'), 3);");
    }
    // The stored row, as the frame would read it back.
    Office stored(int officeid) {
        // A missing row is reported with its id, and an empty Office comes back. The caller's
        // field comparisons then fail plainly instead of dereferencing an empty optional.
        const auto o = OfficeRegistry(db()).byId(officeid);
        EXPECT_TRUE(o) << officeid;
        return o.value_or(Office{});
    }
    // Compared before and after a save, to show a refused save inserted no row.
    int officeCount() { return db().query("SELECT count(*) AS n FROM offices").toInt(0, "n"); }

    // Returns the UserError message, or "no error" when f returns normally. Any other exception
    // type leaves the helper and fails the test.
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const UserError& e) {
            return e.what();
        }
        return "no error";
    }
};

// Each case is inserted as a new office (officeid 0) against the three stored ones. Its outcome
// decides whether the row count grows.
TEST_F(OfficeSaveTest, ANewOfficeIsRefusedWhenItsNameOrShortNameIsTaken) {
    struct Case {
        Office typed;
        Outcome outcome;
        // Read only when the outcome is Saved; refused cases leave it empty.
        Office kept; // the stored row when saved
    };
    const Case cases[] = {
        // Letter case and blanks at either end do not make a new short name or name.
        {office(0, "Municipal Treasury", "mmo"), Outcome::Duplicate, {}},
        {office(0, "  municipal MAYOR'S office ", "MTO"), Outcome::Duplicate, {}},
        // "_" and "%" are plain characters: R_1 is not RX1, and % is no wildcard.
        {office(0, "Registry", "R_1"), Outcome::Saved, office(0, "Registry", "R_1")},
        {office(0, "%", "%"), Outcome::Saved, office(0, "%", "%")},
        // A blank name or short name does nothing.
        {office(0, "   ", "BLK"), Outcome::Blank, {}},
        {office(0, "Budget Office", " "), Outcome::Blank, {}},
        // Trimmed on insert; the four address fields with initial capitals;
        // the name exactly as typed otherwise.
        {office(0, "  Municipal Health OFFICE ", " MHO ", " purok 3, mabini STREET ", " (044) 940-1103 ",
                "castellano", " san leonardo ", "NUEVA ECIJA", " 3102 "),
         Outcome::Saved,
         office(0, "Municipal Health OFFICE", "MHO", "Purok 3, Mabini Street", "(044) 940-1103", "Castellano",
                "San Leonardo", "Nueva Ecija", "3102")},
        {office(0, "Assessor's Office", "MAO'); DROP TABLE offices; --"), Outcome::Saved,
         office(0, "Assessor's Office", "MAO'); DROP TABLE offices; --")},
    };
    for (const Case& c : cases) {
        // Names the typed name and short name in any failure, since one loop runs every case.
        SCOPED_TRACE(c.typed.name.toStdString() + " / " + c.typed.shortName.toStdString());
        const int before = officeCount();
        const OfficeSave r = OfficeRegistry(db()).insert(c.typed);
        EXPECT_EQ(r.outcome, c.outcome);
        // The count grows by exactly one on Saved and stays put on Duplicate and Blank. A refused
        // insert must leave no row behind.
        EXPECT_EQ(officeCount(), before + (c.outcome == Outcome::Saved ? 1 : 0));
        if (c.outcome != Outcome::Saved)
            continue;
        // Read back by the id the insert returned, not by name. This also checks the returned
        // officeid is the new row's.
        const Office o = stored(r.officeid);
        EXPECT_EQ(o.name, c.kept.name);
        EXPECT_EQ(o.shortName, c.kept.shortName);
        EXPECT_EQ(o.address, c.kept.address);
        EXPECT_EQ(o.contact, c.kept.contact);
        EXPECT_EQ(o.barangay, c.kept.barangay);
        EXPECT_EQ(o.citymun, c.kept.citymun);
        EXPECT_EQ(o.province, c.kept.province);
        EXPECT_EQ(o.zipcode, c.kept.zipcode);
    }
}

// An update compares against the other offices only. The office's own name, typed in any letter
// case or with blanks, is no duplicate of itself.
TEST_F(OfficeSaveTest, AnUpdateMayKeepItsOwnNamesButNotTakeAnothers) {
    OfficeRegistry offices(db());
    // Its own name and short name, in another letter case: accepted. Name,
    // short name, contact and zip code are stored as typed; the four address
    // fields trimmed, with initial capitals.
    const OfficeSave kept = offices.update(office(3, " engineering ", "eng ", "  national highway ", " 0917 ",
                                                  " bantug", "gapan ", " nueva ecija", " 3105 "));
    // Unlike insert, update trims only the four address fields. For example, " bantug" becomes
    // "Bantug", while "eng " and " 3105 " are stored with their blanks.
    EXPECT_EQ(kept.outcome, Outcome::Saved);
    const Office o = stored(3);
    EXPECT_EQ(o.name, " engineering ");
    EXPECT_EQ(o.shortName, "eng ");
    EXPECT_EQ(o.address, "National Highway");
    EXPECT_EQ(o.contact, " 0917 ");
    EXPECT_EQ(o.barangay, "Bantug");
    EXPECT_EQ(o.citymun, "Gapan");
    EXPECT_EQ(o.province, "Nueva Ecija");
    EXPECT_EQ(o.zipcode, " 3105 ");

    // Another office's short name or name: refused, nothing changes.
    EXPECT_EQ(offices.update(office(3, "Engineering", "rx1")).outcome, Outcome::Duplicate);
    // "RECORDS " matches office 2's "Records" once blanks and letter case are ignored. The update
    // is refused even though its short name ENG is office 3's own.
    EXPECT_EQ(offices.update(office(3, "RECORDS ", "ENG")).outcome, Outcome::Duplicate);
    // A blank short name is answered with Blank before any duplicate check.
    EXPECT_EQ(offices.update(office(3, "Engineering", "")).outcome, Outcome::Blank);
    // Still the "eng " of the first update, so none of the three refused updates wrote anything.
    EXPECT_EQ(stored(3).shortName, "eng ");

    // The office was removed at another workstation meanwhile.
    database().exec("DELETE FROM offices WHERE officeid = 2");
    // A vanished office is not an outcome but a UserError. Its text carries the name from the
    // typed Office.
    EXPECT_EQ(errorOf([&] { offices.update(office(2, "Records", "REC")); }),
              "The office \"Records\" was removed meanwhile; nothing was saved.");
}

// Two workstations save the same new name at once: the second one's test
// runs while the first one's row is not committed yet, and only the
// database's index stops it. It gets the duplicate answer, not an error.
TEST_F(OfficeSaveTest, OfTwoConcurrentSavesOfOneNameOnlyOneGetsIn) {
    // A second connection of its own: its open transaction holds a row the registry's connection
    // cannot see yet.
    pqxx::connection other(database().settings().conninfo());
    pqxx::work first(other);
    // Uncommitted until first.commit(), so the registry's own duplicate query on another
    // connection cannot find it.
    first.exec("INSERT INTO offices (off_name, off_short) VALUES ('Budget Office', 'MBO')");

    // Runs on another thread with its own DataCon, because the insert blocks on the unique index
    // until the other transaction ends. Run in-line, the test would deadlock.
    auto second = std::async(std::launch::async, [&] {
        DataCon con(database().settings());
        con.connect();
        return OfficeRegistry(con).insert(office(0, "budget office ", "BDG")).outcome;
    });
    // The second save waits on the first one's uncommitted row.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    // The commit lets the waiting insert go on. The index then rejects "budget office " as the
    // same name as "Budget Office", and the registry turns that rejection into Duplicate.
    first.commit();
    EXPECT_EQ(second.get(), Outcome::Duplicate);
    // Exactly one row of that name, whatever its letter case, so the second save left nothing.
    EXPECT_EQ(
        db().query("SELECT count(*) AS n FROM offices WHERE lower(off_name) = 'budget office'").toInt(0, "n"),
        1);

    // The same for an update that takes a short name being inserted elsewhere.
    pqxx::work third(other);
    // The same connection serves a new transaction, as the first one is committed. This row's
    // short name MPDO is uncommitted while the update runs.
    third.exec("INSERT INTO offices (off_name, off_short) VALUES ('Planning', 'MPDO')");
    auto update = std::async(std::launch::async, [&] {
        DataCon con(database().settings());
        con.connect();
        // "mpdo" differs from MPDO only in letter case, which the index treats as the same short
        // name.
        return OfficeRegistry(con).update(office(3, "Engineering", "mpdo")).outcome;
    });
    EXPECT_EQ(update.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    third.commit();
    EXPECT_EQ(update.get(), Outcome::Duplicate);
    // Office 3 keeps its ENG, so the refused update changed nothing.
    EXPECT_EQ(stored(3).shortName, "ENG");
}

// One case per kind of reference, then all three at once. The message counts each kind and uses a
// plural only above one: "1 user account" but "2 user accounts".
TEST_F(OfficeSaveTest, AnOfficeThatAnythingRefersToStays) {
    struct Case {
        const char* rows;
        const char* message;
    };
    const Case cases[] = {
        {"INSERT INTO end_user (usernames, officeid) VALUES ('clerk', 3)",
         "The office \"Engineering\" cannot be removed: 1 user account refers to it."},
        {"INSERT INTO bioemp_profile (employeeid, bioid, officeid) VALUES (1001, '1', 3), (1002, '2', 3)",
         "The office \"Engineering\" cannot be removed: 2 registered persons refer to it."},
        {"INSERT INTO zkteco_devices VALUES (3, '10.0.0.8', 4370, 1)",
         "The office \"Engineering\" cannot be removed: 1 terminal refers to it."},
        {"INSERT INTO end_user (usernames, officeid) VALUES ('a', 3), ('b', 3);"
         "INSERT INTO bioemp_profile (employeeid, bioid, officeid) VALUES (1001, '1', 3);"
         "INSERT INTO zkteco_devices VALUES (3, '10.0.0.8', 4370, 1)",
         "The office \"Engineering\" cannot be removed: 2 user accounts, 1 registered person and 1 terminal "
         "refer to it."},
    };
    OfficeRegistry offices(db());
    for (const Case& c : cases) {
        database().exec(c.rows);
        // references() must agree with the refusal; it is checked again once nothing refers to the
        // office.
        EXPECT_TRUE(offices.references(3).any());
        // The second argument is the logged-in user's office: with 1, office 3 is not the user's
        // own. checkRemovable and remove refuse with one text.
        EXPECT_EQ(errorOf([&] { offices.checkRemovable(3, 1); }), c.message);
        EXPECT_EQ(errorOf([&] { offices.remove(3, 1); }), c.message);
        EXPECT_TRUE(offices.byId(3));
        // Clears every referring table, so each case counts only its own rows.
        database().exec("DELETE FROM end_user; DELETE FROM bioemp_profile; DELETE FROM zkteco_devices;");
    }

    // The logged-in user's own office, whatever refers to it.
    EXPECT_EQ(errorOf([&] { offices.remove(3, 3); }),
              "The office \"Engineering\" is your own office (of the logged-in user); it cannot be removed.");

    // Nothing refers to it: removed.
    EXPECT_FALSE(offices.references(3).any());
    // When nothing refers to it, checkRemovable returns the office's name rather than throwing.
    EXPECT_EQ(offices.checkRemovable(3, 1), "Engineering");
    offices.remove(3, 1);
    EXPECT_FALSE(offices.byId(3));
    // A second remove of the same id is refused by its own text, without the office's name.
    EXPECT_EQ(errorOf([&] { offices.remove(3, 1); }), "That office was removed meanwhile.");
}

// Each case passes text as typed. Address, port and machine number are checked in that order, with
// the port from 1 to 65535 and the machine number from 1 to 255.
TEST_F(OfficeSaveTest, ATerminalRowIsAnAddressAPortAndAMachineNumber) {
    struct Case {
        const char* address;
        const char* port;
        const char* number;
        // Address errors quote the typed text, so only a part of each message is given and looked
        // for.
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        {" 192.168.1.201 ", "4370", "1", nullptr},
        {"10.0.0.255", "1", "255", nullptr},
        {"terminal-1.office.local", "65535", "1", nullptr},
        {"localhost", " 4370 ", " 2 ", nullptr},
        {"", "4370", "1", "Please enter the terminal's address"},
        {"192.168.1.300", "4370", "1", "\"192.168.1.300\" is not an IPv4 address"},
        {"192.168.1", "4370", "1", "\"192.168.1\" is not an IPv4 address"},
        {"10.0.0.0001", "4370", "1", "\"10.0.0.0001\" is not an IPv4 address"},
        {"-bad.local", "4370", "1", "is neither an IPv4 address nor a host name"},
        {"two words", "4370", "1", "is neither an IPv4 address nor a host name"},
        {"host..local", "4370", "1", "is neither an IPv4 address nor a host name"},
        {"http://10.0.0.1", "4370", "1", "is neither an IPv4 address nor a host name"},
        {"10.0.0.1:4370", "4370", "1", "is neither an IPv4 address nor a host name"},
        {"10.0.0.1", "0", "1", "The port must be a whole number from 1 to 65535."},
        {"10.0.0.1", "65536", "1", "The port must be a whole number from 1 to 65535."},
        {"10.0.0.1", "43a", "1", "The port must be a whole number from 1 to 65535."},
        {"10.0.0.1", "", "1", "The port must be a whole number from 1 to 65535."},
        {"10.0.0.1", "4370", "0", "The machine number must be a whole number from 1 to 255."},
        {"10.0.0.1", "4370", "256", "The machine number must be a whole number from 1 to 255."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.port + " " + c.number);
        if (!c.error) {
            const TerminalAddress t = OfficeRegistry::parseTerminal(c.address, c.port, c.number);
            EXPECT_EQ(t.address, QString(c.address).trimmed());
            // The returned address is the typed one trimmed, and the port its number: " 4370 "
            // gives 4370.
            EXPECT_EQ(t.port, QString(c.port).trimmed().toInt());
            continue;
        }
        const std::string error =
            errorOf([&] { OfficeRegistry::parseTerminal(c.address, c.port, c.number); });
        // A substring match, since the messages around the quoted address differ in length.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The terminal row is {id, address, port, machine number, officeid}. An office may have at most
// one row, whether added, edited or moved.
TEST_F(OfficeSaveTest, AnOfficeHasOneTerminalRow) {
    OfficeRegistry offices(db());
    offices.addTerminal({{}, " 10.0.0.8 ", 4371, 2, 3});
    auto rows = offices.terminals();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].officeName, "Engineering");
    EXPECT_EQ(rows[0].address, "10.0.0.8");
    EXPECT_EQ(rows[0].port, 4371);
    EXPECT_EQ(rows[0].machineNumber, 2);

    const std::string second = "The office \"Engineering\" has a terminal already (10.0.0.8:4371). An office "
                               "has one terminal: edit or "
                               "remove that one.";
    // The refusal quotes the office's existing terminal as address:port.
    EXPECT_EQ(errorOf([&] { offices.addTerminal({{}, "10.0.0.9", 4370, 1, 3}); }), second);
    EXPECT_EQ(errorOf([&] {
                  // addTerminal checks the port itself, so a row that skipped parseTerminal is
                  // refused the same way.
                  offices.addTerminal({{}, "10.0.0.9", 0, 1, 3});
              }),
              "The port must be a whole number from 1 to 65535.");
    EXPECT_EQ(errorOf([&] {
                  // Office 99 does not exist, and addTerminal refuses it with its own message.
                  offices.addTerminal({{}, "10.0.0.9", 4370, 1, 99});
              }),
              "That office no longer exists; pick the office again.");

    // Edited in place, then moved to an office without a terminal; not onto
    // an office that has one.
    offices.addTerminal({{}, "10.0.0.1", 4370, 1, 1});
    // The first argument picks the office whose row is edited; the row's own officeid is where it
    // ends up. Here both are 3, an edit in place.
    offices.updateTerminal(3, {{}, "terminal-eng.local", 4370, 5, 3});
    EXPECT_EQ(offices.terminalsOf(3).front().address, "terminal-eng.local");
    EXPECT_EQ(
        errorOf([&] {
            // Moving onto office 1 is refused, since office 1 was just given a terminal.
            offices.updateTerminal(3, {{}, "10.0.0.8", 4370, 1, 1});
        }),
        "The office \"Municipal Mayor's Office\" has a terminal already (10.0.0.1:4370). An office has one "
        "terminal: edit or remove that one.");
    // Office 2 has none, so the row moves there and office 3 is left without one.
    offices.updateTerminal(3, {{}, "10.0.0.8", 4370, 1, 2});
    EXPECT_TRUE(offices.terminalsOf(3).empty());
    EXPECT_EQ(offices.terminalOfficeNames(), QStringList({"Municipal Mayor's Office", "Records"}));
    EXPECT_EQ(errorOf([&] {
                  // Office 3 no longer has a row to edit, so the update is refused as removed
                  // meanwhile.
                  offices.updateTerminal(3, {{}, "10.0.0.8", 4370, 1, 3});
              }),
              "That terminal was removed meanwhile; nothing was saved.");

    // removeTerminal takes the office id; a second call finds nothing to remove.
    offices.removeTerminal(2);
    EXPECT_EQ(errorOf([&] { offices.removeTerminal(2); }), "That office has no terminal to remove.");
    EXPECT_EQ(offices.terminalOfficeNames(), QStringList({"Municipal Mayor's Office"}));
}

// A second workstation adds a terminal for the same office while the first
// one's row is not committed: the constraint refuses it with the same answer.
TEST_F(OfficeSaveTest, TwoConcurrentTerminalRowsForOneOfficeAreRefused) {
    pqxx::connection other(database().settings().conninfo());
    pqxx::work first(other);
    // Inserted on the other connection and left uncommitted, so the registry's own check finds no
    // row for office 3.
    first.exec("INSERT INTO zkteco_devices VALUES (3, '10.0.0.8', 4370, 1)");
    auto second = std::async(std::launch::async, [&] {
        DataCon con(database().settings());
        con.connect();
        // Waits on the unique constraint, then turns its rejection into the one-terminal message.
        // That text cannot quote the other row's address, so it says "added at another workstation
        // just now".
        return errorOf([&] { OfficeRegistry(con).addTerminal({{}, "10.0.0.9", 4370, 1, 3}); });
    });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    first.commit();
    EXPECT_EQ(second.get(), "The office \"Engineering\" has a terminal already (added at another workstation "
                            "just now). An office has one terminal: edit or remove that one.");
    // Only the committed row of the other connection remains.
    EXPECT_EQ(OfficeRegistry(db()).terminalsOf(3).size(), 1u);
}

} // namespace
