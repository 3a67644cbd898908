// The personnel register's rows: a new person, the next free bio ID of a
// status, a bio ID held by someone else, the templates stored by a
// read-back, and the lists of people a terminal gets.
#include "registry/PersonnelRegister.h"
#include "data/Errors.h"
#include "devices/PersonnelEnrolment.h"
#include "fixtures/TestDatabase.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Office 1 has Santos 5, Reyes 6, Lim 5001 and the odd row A12; office 2 has Cruz 9. The bio IDs
// are text, and A12 is no number.
class PersonnelRegisterTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database().exec(
            "INSERT INTO offices (officeid, off_name) VALUES (1, 'Accounting'), (2, 'Budget');"
            "INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, officeid, emp_type) VALUES "
            "(1001, '5', 'Santos', 'Juan', 1, 'Job Order'), (1002, '6', 'Reyes', 'Ana', 1, 'Job Order'),"
            "(1003, '9', 'Cruz', 'Nestor', 2, 'Job Order'), "
            "(1004, '5001', 'Lim', 'Josefina', 1, 'Permanent'), "
            "(1005, 'A12', 'Odd', 'Row', 1, 'Job Order')");
    }
    PersonnelRegister reg() { return PersonnelRegister(db()); }
};

TEST_F(PersonnelRegisterTest, TheNextFreeBioIdIsCountedPerStatusAndNeverTaken) {
    // The next Job Order number follows the highest Job Order bio ID. From 5, 6 and 9 that is 10,
    // and A12 is passed over.
    EXPECT_EQ(reg().nextFreeBioId("Job Order"), 10);
    EXPECT_EQ(reg().nextFreeBioId("job order"), 10) << "letter case ignored";
    // Lim's 5001 is the only Permanent number, so the next is 5002.
    EXPECT_EQ(reg().nextFreeBioId("Permanent"), 5002);
    // With nobody of the status there is no number to count on, so nothing comes back.
    EXPECT_EQ(reg().nextFreeBioId("Contractual"), std::nullopt) << "nobody of the status yet";
    // A Permanent 4 among the Job Orders: the next free Permanent number
    // skips the numbers the Job Orders hold.
    database().exec("UPDATE bioemp_profile SET bioid = '4' WHERE bioid = '5001'");
    // Lim's number is now 4. Its next number 5 is held by Santos and 6 by Reyes, so the first free
    // one is 7.
    EXPECT_EQ(reg().nextFreeBioId("Permanent"), 7);
    database().exec(
        "INSERT INTO bioemp_profile (bioid, emp_type) VALUES ('7', 'Job Order'), ('8', 'Job Order')");
    // 7 and 8 are now taken and 9 is Cruz's, so counting on from 4 ends at 10.
    EXPECT_EQ(reg().nextFreeBioId("Permanent"), 10);
    // PersonnelEnrolment answers with an empty text where the register gives no value.
    EXPECT_EQ(PersonnelEnrolment(db()).nextFreeBioId("Contractual"), "");
}

TEST_F(PersonnelRegisterTest, SaveChecksWhatIsMissingAndABioIdHeldByAnyone) {
    PersonnelEnrolment logic(db());
    PersonnelForm f;
    f.bioid = "10";
    f.displayName = "GARCIA,PEDRO JR.";
    f.name = {"GARCIA", "PEDRO", "", "JR."};
    f.officeid = 2;
    f.status = "Permanent";
    const auto refused = [&](const PersonnelForm& form) {
        try {
            logic.save(form);
        } catch (const UserError& e) {
            return e.text().toStdString();
        }
        return std::string();
    };
    // Without an employee id the save is refused before anything else is checked.
    EXPECT_TRUE(QString::fromStdString(refused(f))
                    .startsWith("Please pick the employee from the payroll database first"));
    f.employeeid = 1010;
    PersonnelForm missing = f;
    missing.officeid.reset();
    missing.name.first = " ";
    missing.displayName.clear();
    // Every missing field is named in one message, in the form's order. A first name of only a
    // blank counts as missing.
    EXPECT_EQ(refused(missing), "Please fill in: Office, Firstname, Bio name display.");
    PersonnelForm letters = f;
    letters.bioid = "10a";
    // Letters in the bio ID are refused before its holder is looked up.
    EXPECT_EQ(refused(letters), "The bio ID must be a whole number of digits only (at most nine).");
    PersonnelForm taken = f;
    taken.bioid = "0009"; // the same number as Cruz's 9, of another status
    // Bio IDs are compared as numbers, so "0009" collides with Cruz's "9" although Cruz is a Job
    // Order and the form says Permanent.
    EXPECT_EQ(refused(taken), "Cruz, Nestor already holds bio ID 9; please choose another.");
    EXPECT_TRUE(logic.isTaken("9"));
    EXPECT_TRUE(logic.isTaken(" 09"));
    EXPECT_FALSE(logic.isTaken("10"));
    // A bio ID with no number in it is held by nobody.
    EXPECT_FALSE(logic.isTaken("A12")) << "no digits, nothing to hold";

    const qint64 id = logic.save(f);
    const QueryResult row = db().query("SELECT employeeid, bioid, namess, lname, fname, mname, suffixs, "
                                       "officeid, emp_type, pass, privilege, "
                                       "usrbool FROM bioemp_profile WHERE bioemp_profileid = $1",
                                       SqlParams().add(id));
    EXPECT_EQ(row.toInt(0, "employeeid"), 1010);
    EXPECT_EQ(row.text(0, "bioid"), "10");
    EXPECT_EQ(row.text(0, "namess"), "GARCIA,PEDRO JR.");
    EXPECT_TRUE(row.isNull(0, "mname")) << "an empty middle name is stored as none";
    EXPECT_EQ(row.text(0, "suffixs"), "JR.");
    EXPECT_EQ(row.toInt(0, "officeid"), 2);
    EXPECT_EQ(row.text(0, "emp_type"), "Permanent");
    // A new row gets an empty pass, privilege 0 and usrbool -1.
    EXPECT_EQ(row.text(0, "pass") + "|" + row.text(0, "privilege") + "|" + row.text(0, "usrbool"), "|0|-1");
    EXPECT_TRUE(logic.isTaken("10"));
    // The same form again is refused, now naming the row just saved as the holder of 10.
    EXPECT_EQ(refused(f), "GARCIA, PEDRO JR. already holds bio ID 10; please choose another.");
}

// After the insert, bio ID 5 has two rows: Santos as a Job Order in office 1 and a Permanent row
// in office 2 with a face stored.
TEST_F(PersonnelRegisterTest, ReadBackTemplatesGoToEveryRowOfTheBioIdAndAFaceUnknownIsKept) {
    database().exec(
        "INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, officeid, emp_type, usrbool, "
        "privilege, pass, fcdata, fclngth) VALUES (1001, '5', 'Santos', 'Juan', 2, 'Permanent', 0, "
        "3, 'secret', 'RkFDRQ==', 4)");
    PersonTemplates t;
    t.fpVersion = 10;
    t.fingers[0] = {0, 1, "AAEC", 3};
    t.fingers[6] = {6, 3, "BAUG", 3};
    t.face.reset(); // read from a terminal without faces
    // Both rows of bio ID 5 are written, and the count of rows written is returned.
    EXPECT_EQ(reg().storeTemplates(5, t), 2);
    const TerminalPerson p = *reg().personWithBioId(5);
    EXPECT_EQ(p.templates.fingers[6].flag, 3);
    EXPECT_EQ(p.templates.fingerCount(), 2);
    EXPECT_EQ(p.templates.fpVersion, 10);
    const QueryResult rows = db().query(
        "SELECT pass, privilege, usrbool, fdata6, fcdata FROM bioemp_profile WHERE bio_number = 5");
    ASSERT_EQ(rows.rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The read-back also resets pass, privilege and usrbool on every row. The office-2 row's
        // 'secret', 3 and 0 become empty, 0 and -1.
        EXPECT_EQ(rows.text(i, "pass") + "|" + rows.text(i, "privilege") + "|" + rows.text(i, "usrbool"),
                  "|0|-1");
        EXPECT_EQ(rows.text(i, "fdata6"), "BAUG");
    }
    // With no face read back the stored face stays: one row keeps "RkFDRQ==", the other has none.
    EXPECT_EQ(rows.text(0, "fcdata") + rows.text(1, "fcdata"), "RkFDRQ==") << "the one stored face is kept";
    t.face = FaceTemplate{12, "", 0};
    reg().storeTemplates(5, t);
    // A face given with empty data clears the stored one on every row.
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM bioemp_profile WHERE fcdata <> ''").toInt(0, "n"), 0);
    // A bio ID with no rows writes nothing and returns 0.
    EXPECT_EQ(reg().storeTemplates(77, t), 0);
}

TEST_F(PersonnelRegisterTest, AnOfficesPeopleAndTheListNameWhatATerminalCannotTake) {
    database().exec(
        "INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, officeid, emp_type, usrbool, "
        "fdata6, fcdata) VALUES (1001, '5', 'Santos', 'Juan', 1, 'Permanent', 0, 'AAEC', 'BAUG')");
    QStringList notes;
    // Only office 1's people. Rows it cannot write to a terminal are named in notes, not returned.
    const std::vector<TerminalPerson> people = reg().peopleOf(1, &notes);
    QStringList seen;
    for (const TerminalPerson& p : people)
        seen << p.bioid + ":" + p.name.listed() + (p.enabled ? "" : " (disabled)");
    // Bio ID 5 now has two rows in office 1; the older, never read back, is taken, so Santos is
    // listed as enabled. A12 is missing here and appears only in the note.
    EXPECT_EQ(seen, QStringList({"5:Santos, Juan", "6:Reyes, Ana", "5001:Lim, Josefina"}))
        << "one per bio ID, the oldest row; a row never read back is enabled";
    EXPECT_EQ(notes,
              QStringList({"Not written, as their bio ID in the personnel register is not a whole number: "
                           "Odd, Row (bio ID \"A12\")."}));

    // The full list of office 1 keeps every row: both Santos rows and A12, five in all.
    const std::vector<RegisterEntry> list = reg().list(1);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1].bioid, "5");
    EXPECT_EQ(list[1].fingers, QList<int>{6});
    EXPECT_TRUE(list[1].face);
    EXPECT_EQ(list[1].status, "Permanent");
    EXPECT_EQ(list[1].office, "Accounting");
    EXPECT_EQ(list.back().bioid, "A12");
    // With no office given, every office's rows are listed: the five of office 1 plus Cruz.
    EXPECT_EQ(reg().list(std::nullopt).size(), 6u);
}

} // namespace
