// The shared registers: names, bio IDs, employee ids, months, and offices
// found by what a person typed.
#include "data/Errors.h"
#include "dtr/DtrMonth.h"
#include "fixtures/TestDatabase.h"
#include "registry/OfficeRegistry.h"
#include "registry/PersonName.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// A middle name becomes its initial and a dot in the case typed, so "pascual" gives "p.". Blank
// parts add nothing, and the suffix follows as typed.
TEST(PersonName, PrintedAndListedLeaveBlankPartsOut) {
    struct Case {
        PersonName name;
        const char* printed;
        const char* listed;
    };
    const Case cases[] = {
        {{"Santos", "Juan", "Reyes", {}}, "Juan R. Santos", "Santos, Juan R."},
        {{"Ramos", "Jose", {}, {}}, "Jose Ramos", "Ramos, Jose"},
        {{"Domingo", "Fe", "  ", ""}, "Fe Domingo", "Domingo, Fe"}, // an empty middle name: no stray ". "
        {{"Garcia", " Pedro ", {}, "Jr."}, "Pedro Garcia Jr.", "Garcia, Pedro Jr."},
        {{"Garcia", "Pedro", {}, ", Jr."}, "Pedro Garcia, Jr.", "Garcia, Pedro, Jr."},
        {{"Navarro", "Eduardo", "pascual", "III"}, "Eduardo p. Navarro III", "Navarro, Eduardo p. III"},
        {{"Cruz", {}, {}, {}}, "Cruz", "Cruz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name.printed(), c.printed);
        EXPECT_EQ(c.name.listed(), c.listed);
    }
}

TEST(PersonName, BioIdsAndEmployeeIdsAreWholeNumbers) {
    EXPECT_EQ(parseBioId("12"), 12);
    EXPECT_EQ(parseBioId(" 0012 "), 12);
    // A bio ID is digits only, at most nine of them: a sign, a dot, an inner blank or ten digits
    // give no value. Blanks around it are trimmed and leading zeros dropped.
    for (const char* bad : {"A12", "", "1.5", "-3", "1 2", "1234567890"})
        EXPECT_FALSE(parseBioId(bad)) << bad;
    EXPECT_EQ(parseEmployeeId(" 1001"), 1001);
    // parseEmployeeId throws a UserError instead of returning no value. Zero is refused as well.
    for (const char* bad : {"0", "abc", "12; DROP TABLE data_dtr", ""})
        EXPECT_THROW(parseEmployeeId(bad), UserError) << bad;
}

TEST(DtrMonthParse, OneFormForEveryCommand) {
    EXPECT_EQ(DtrMonth::parse("2024-03").first(), QDate(2024, 3, 1));
    EXPECT_EQ(DtrMonth::parse(" 2024-3 ").first(), QDate(2024, 3, 1));
    // Only year-month is accepted, with a one- or two-digit month from 1 to 12; a day or a
    // two-digit year is refused.
    for (const char* bad : {"2024-13", "2024", "03/2024", "", "2024-00", "2024-03-17", "24-03"})
        EXPECT_THROW(DtrMonth::parse(bad), UserError) << bad;
}

// Offices 1 and 2 share the short name TO in different letter case, once the unique index is
// dropped. Offices 5 and 3 each have a terminal.
class OfficeRegistryTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A database from before the unique indexes may hold two offices
        // with one short name.
        database().exec(
            "DROP INDEX offices_short_key;"
            "INSERT INTO offices (officeid, off_name, off_short) VALUES "
            "(1, 'Treasurer''s Office', 'TO'), (2, 'Tourism Office', 'to'), "
            "(3, 'Engineering', 'R_1'), (4, 'Records', 'RX1'), (5, 'Accounting', 'ACC');"
            "INSERT INTO zkteco_devices VALUES (5, '10.0.0.9', 4370, 3), (3, '10.0.0.8', 4371, 2);");
    }
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const UserError& e) {
            return e.what();
        }
        return "no error";
    }
};

// find throws a UserError when no office or more than one office matches; lookup returns an empty
// value. A name must match as a whole text, with letter case and outer blanks ignored.
TEST_F(OfficeRegistryTest, AnOfficeAnswersToItsNameOrShortNameAsAWholeText) {
    OfficeRegistry offices(db());
    EXPECT_EQ(offices.find(" accounting ").officeid, 5);
    EXPECT_EQ(offices.find("acc").officeid, 5);
    EXPECT_EQ(offices.find("r_1").officeid, 3); // "_" is no wildcard: RX1 does not answer
    EXPECT_FALSE(offices.lookup("Acc%"));
    EXPECT_FALSE(offices.lookup("Account"));
    EXPECT_FALSE(offices.lookup("Nobody' OR ''='"));
    // Both offices are named with their short names as stored, TO and to.
    EXPECT_EQ(errorOf([&] { offices.find("TO"); }),
              "More than one office answers to \"TO\": Treasurer's Office (TO) and Tourism Office (to). Give "
              "the office's full name.");
    EXPECT_EQ(offices.find("tourism office").officeid, 2);
    // An unknown name is answered with every office's name, in alphabetical order.
    EXPECT_EQ(errorOf([&] { offices.find("Planning"); }),
              "There is no office named \"Planning\". The offices are: Accounting, Engineering, Records, "
              "Tourism Office, Treasurer's Office.");
}

TEST_F(OfficeRegistryTest, TerminalsByOffice) {
    OfficeRegistry offices(db());
    EXPECT_EQ(offices.terminalOfficeNames(), QStringList({"Accounting", "Engineering"}));
    // Found by the typed office text, by the same rule as find.
    const auto acc = offices.terminalOf("ACC");
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->address, "10.0.0.9");
    EXPECT_EQ(acc->port, 4370);
    EXPECT_EQ(acc->machineNumber, 3);
    EXPECT_EQ(acc->officeid, 5);
    // An existing office without a terminal gives no value; an unknown office throws.
    EXPECT_FALSE(offices.terminalOf("Records")); // an office without a terminal
    EXPECT_THROW(offices.terminalOf("Nowhere"), UserError);
}

} // namespace
