// The road of a person between terminals: registered, enrolled on terminal A
// (zksim completes an enrolment at once), read back, written to terminal B
// and read back from B; and the faults on the way: a failed read stores
// nothing, a refused write is named, a terminal without faces, a terminal of
// another fingerprint algorithm version, a connection lost while writing.
#include "ZkProtocol.h"
#include "ZkSimulator.h"
#include "ZkTerminal.h"

#include "data/DataCon.h"
#include "data/Errors.h"
#include "devices/PersonnelEnrolment.h"
#include "devices/TemplateTransfer.h"
#include "fixtures/TestDatabase.h"
#include "registry/PersonnelRegister.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orv;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

// The fixture adds two offices; each test starts its terminals with start(), and every pull and
// push opens its own connection.
class TemplateTransferTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database().exec("INSERT INTO offices (officeid, off_name, off_short) VALUES "
                        "(1, 'Accounting', 'ACC'), (2, 'Budget', 'BUD')");
    }

    // Starts terminal A (office 1) or B (office 2) and registers it.
    ZkSimulator& start(int office, SimulatorOptions options = {}, SimulatorState state = {}) {
        // The pause is forced to zero whatever options the caller passes.
        options.chunkPauseMs = 0;
        auto& sim = m_sims[office - 1];
        sim = std::make_unique<ZkSimulator>(options, std::move(state));
        sim->start();
        // The office's old device row is deleted first, so a repeated start replaces the terminal
        // and address() finds only the one just started.
        database().exec(QStringLiteral("DELETE FROM zkteco_devices WHERE officeid = %1; "
                                       "INSERT INTO zkteco_devices VALUES (%1, '127.0.0.1', %2, 1)")
                            .arg(office)
                            .arg(sim->port()));
        return *sim;
    }
    // The office must have a terminal registered, as start() ensures.
    TerminalAddress address(int office) { return *OfficeRegistry(db()).terminalsOf(office).begin(); }

    qint64 save(const QString& bioid, const QString& last, const QString& first, int office = 1) {
        PersonnelForm f;
        // The employee id follows from the bio ID, so "31" gives 1031 and each saved person gets a
        // distinct one.
        f.employeeid = 1000 + bioid.toInt();
        f.bioid = bioid;
        f.name = {last, first, {}, {}};
        f.displayName = PersonnelEnrolment::bioNameDisplay(last, first, {});
        f.officeid = office;
        f.status = QStringLiteral("Job Order");
        return PersonnelEnrolment(db()).save(f);
    }
    // The optional is dereferenced, so the bio ID must have been saved first.
    TerminalPerson stored(int bioId) { return *PersonnelRegister(db()).personWithBioId(bioId); }

    PullResult pull(int office, int bioId) {
        // A fresh terminal and transfer per call means each pull or push connects anew and closes
        // its connection when they go out of scope.
        ZkTerminal terminal;
        TemplateTransfer t(db(), terminal);
        t.connect(address(office));
        return t.pull(bioId);
    }
    PushResult push(int office, const TerminalPerson& person) {
        ZkTerminal terminal;
        TemplateTransfer t(db(), terminal);
        t.connect(address(office));
        return t.push(person);
    }

private:
    std::unique_ptr<ZkSimulator> m_sims[2];
};

TEST_F(TemplateTransferTest, EnrolledOnOneTerminalAPersonPunchesAtAnotherWithTheSameTemplates) {
    ZkSimulator& a = start(1);
    ZkSimulator& b = start(2);
    save("31", "DELA CRUZ", "JUAN");
    {
        // The scope closes the enrolment's terminal before the pulls below open their own.
        ZkTerminal terminal;
        PersonnelEnrolment::enrol(terminal, address(1), 31, 3, "DELA CRUZ,JUAN");
        PersonnelEnrolment::enrol(terminal, address(1), 31, 111, "DELA CRUZ,JUAN");
    }
    const PullResult fromA = pull(1, 31);
    EXPECT_EQ(fromA.rowsStored, 1);
    EXPECT_EQ(fromA.message(), "Done!");
    const TerminalPerson person = stored(31);
    EXPECT_EQ(person.password, "");
    EXPECT_EQ(person.privilege, 0);
    EXPECT_TRUE(person.enabled);
    EXPECT_EQ(person.templates.fpVersion, 10);
    EXPECT_EQ(person.templates.fingerCount(), 1);
    // fingers is indexed by finger number, so fingers[3] is the enrolled finger.
    const FingerTemplate& finger = person.templates.fingers[3];
    EXPECT_EQ(finger.index, 3);
    EXPECT_EQ(finger.flag, 1);
    EXPECT_EQ(QByteArray::fromBase64(finger.data.toLatin1()), a.state().templates.front().data);
    // length counts the raw bytes, not the base64 text.
    EXPECT_EQ(finger.length, a.state().templates.front().data.size());
    ASSERT_TRUE(person.templates.hasFace());
    EXPECT_EQ(QByteArray::fromBase64(person.templates.face->data.toLatin1()), a.state().faces.front().data);
    for (int n : {0, 1, 2, 4, 9})
        EXPECT_EQ(person.templates.fingers[static_cast<size_t>(n)].index, 0) << "an empty finger: index 0";

    const PushResult toB = push(2, person);
    EXPECT_TRUE(toB.complete()) << toB.message().toStdString();
    EXPECT_EQ(toB.message(), "Done");
    const SimulatorState sb = b.state();
    ASSERT_EQ(sb.users.size(), 1u);
    EXPECT_EQ(sb.users[0].userId, "31");
    EXPECT_EQ(sb.users[0].name, "DELA CRUZ,JUAN");
    EXPECT_EQ(sb.users[0].privilege, 0) << "enabled: the disabled bit is clear";
    ASSERT_EQ(sb.templates.size(), 1u);
    EXPECT_EQ(sb.templates[0].data, a.state().templates.front().data);
    EXPECT_EQ(sb.templates[0].finger, 3);
    ASSERT_EQ(sb.faces.size(), 1u);
    EXPECT_EQ(sb.faces[0].data, a.state().faces.front().data);

    // Read back from B, the register holds the very same bytes.
    pull(2, 31);
    const TerminalPerson again = stored(31);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(again.templates.fingers[static_cast<size_t>(n)].data,
                  person.templates.fingers[static_cast<size_t>(n)].data);
    EXPECT_EQ(again.templates.face->data, person.templates.face->data);
}

TEST_F(TemplateTransferTest, AFailedReadStoresNothingAndAnEmptyFingerIsStoredEmpty) {
    SimulatorState state;
    state.ensureUsers({"5"});
    state.addTemplates({"5"}); // fingers 0 and 6, a face
    ZkSimulator& a = start(1, {}, state);
    save("5", "REYES", "ANA");
    pull(1, 5);
    const TerminalPerson before = stored(5);
    ASSERT_EQ(before.templates.fingerCount(), 2);

    // A damaged packet in the middle of finger 6's transfer, then a link that
    // drops before the face: each read fails and leaves the register as it was.
    struct Case {
        const char* name;
        sim::SimulatorFaults faults;
    };
    // Replies: CONNECT, ~ZKFPVersion, counts, the user list, finger 0 (PREPARE, DATA, ACK), 1..5
    // (errors), 6 (PREPARE, DATA...); requests answered before the drop: up to finger 9.
    const Case cases[] = {{"damaged", {-1, 0, 14}}, {"dropped", {14, 0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The faults are set on the running simulator before this connection opens.
        a.setFaults(c.faults);
        ZkTerminal terminal;
        // The short timeout makes a read the terminal stops answering fail within the test.
        terminal.setTimeout(1000);
        TemplateTransfer t(db(), terminal);
        t.connect(address(1));
        try {
            t.pull(5);
            ADD_FAILURE() << "the read went through";
        } catch (const UserError& e) {
            EXPECT_TRUE(e.text().contains("could not be read from the terminal")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains("Nothing was stored.")) << e.text().toStdString();
        }
        // Finger 6 and the face match the values read before, so the failed read left the row
        // untouched.
        const TerminalPerson after = stored(5);
        EXPECT_EQ(after.templates.fingers[6].data, before.templates.fingers[6].data);
        EXPECT_EQ(after.templates.face->data, before.templates.face->data);
    }

    // The terminal lost finger 6 (deleted there): the next read stores it empty.
    a.modify([](SimulatorState& s) {
        std::erase_if(s.templates, [](const sim::SimTemplate& t) { return t.finger == 6; });
    });
    pull(1, 5);
    const TerminalPerson now = stored(5);
    // A finger gone from the terminal replaces the stored one with an empty slot, while finger 0
    // is stored as before.
    EXPECT_FALSE(now.templates.fingers[6].stored());
    EXPECT_EQ(now.templates.fingers[6].index, 0);
    EXPECT_TRUE(now.templates.fingers[0].stored());

    // A bio ID the register does not have is not read at all.
    EXPECT_THROW(pull(1, 77), UserError);
}

TEST_F(TemplateTransferTest, ATerminalWithoutFacesGetsTheUserAndFingerprintsAndKeepsTheStoredFace) {
    SimulatorState state;
    state.ensureUsers({"5"});
    state.addTemplates({"5"});
    start(1, {}, state);
    SimulatorOptions noFaces;
    noFaces.faces = false;
    ZkSimulator& b = start(2, noFaces);
    save("5", "REYES", "ANA");
    pull(1, 5);

    // Skipping the face leaves the push incomplete, though user and fingerprints were written.
    const PushResult r = push(2, stored(5));
    EXPECT_FALSE(r.complete());
    EXPECT_TRUE(r.userWritten);
    EXPECT_EQ(r.fingersWritten, 2);
    EXPECT_FALSE(r.faceWritten);
    EXPECT_EQ(r.message(), "Written to the terminal: the user and 2 fingerprints.\n"
                           "The face template was not written: this terminal has no face support.");
    EXPECT_EQ(b.state().templates.size(), 2u);

    // Read back from that terminal: fingerprints stored, the face kept.
    const PullResult back = pull(2, 5);
    // A missing face on a terminal without face support keeps the stored face, unlike a finger
    // missing from a terminal.
    EXPECT_EQ(back.message(), "Done!\nThis terminal has no face support: the stored face template was kept.");
    EXPECT_TRUE(stored(5).templates.hasFace());
}

TEST_F(TemplateTransferTest, FingerprintsGoOnlyToATerminalOfTheSameAlgorithmVersion) {
    SimulatorState state;
    state.ensureUsers({"5"});
    state.addTemplates({"5"});
    start(1, {}, state); // version 10
    SimulatorOptions older;
    older.fpVersion = 9;
    ZkSimulator& b = start(2, older);
    save("5", "REYES", "ANA");
    pull(1, 5);

    // The versions differ (10 stored, 9 on B), so the user and face go but no fingerprint does.
    const PushResult r = push(2, stored(5));
    EXPECT_TRUE(r.userWritten);
    EXPECT_EQ(r.fingersWritten, 0);
    EXPECT_TRUE(r.faceWritten);
    EXPECT_TRUE(r.message().contains("this terminal uses fingerprint algorithm version 9 and the stored "
                                     "templates are of version 10"))
        << r.message().toStdString();
    EXPECT_EQ(b.state().users.size(), 1u);
    EXPECT_TRUE(b.state().templates.empty());

    // Templates stored before versions were kept (no version) still go.
    database().exec("UPDATE bioemp_profile SET fpversion = NULL");
    // With fpversion NULL no version is known, so both fingerprints are sent despite B's version
    // 9.
    EXPECT_EQ(push(2, stored(5)).fingersWritten, 2);
}

TEST_F(TemplateTransferTest, RefusalsAreNamedAndAnEmptyFaceIsNotSent) {
    ZkSimulator& b = start(2);
    save("8", "CRUZ", "NESTOR");
    // Nothing was pulled for bio ID 8, so the stored person has no face and no fingers besides the
    // two set below.
    TerminalPerson p = stored(8);
    // The fields go index, flag, data, length: finger 1's text is refused by the terminal, while
    // finger 2 carries 700 bytes of 'x' with a matching length and is written.
    p.templates.fingers[1] = {1, 1, QStringLiteral("not a template!"), 15};
    p.templates.fingers[2] = {2, 1, QString::fromLatin1(QByteArray(700, 'x').toBase64()), 700};
    // A disabled person sets bit 0 of the privilege on the terminal, as the check below reads.
    p.enabled = false;
    const PushResult r = push(2, p);
    EXPECT_TRUE(r.userWritten);
    EXPECT_EQ(r.fingersWritten, 1);
    ASSERT_EQ(r.refused.size(), 1);
    EXPECT_TRUE(r.refused[0].startsWith("the template of finger 1 (")) << r.refused[0].toStdString();
    EXPECT_TRUE(r.message().startsWith("Written to the terminal: the user and 1 of 2 fingerprints.\n"
                                       "Refused by the terminal: the template of finger 1"))
        << r.message().toStdString();
    const auto seen = b.commandsSeen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), zk::CMD_FACE_WRQ), 0) << "no face stored, none sent";
    EXPECT_EQ(b.state().users.at(0).privilege & 1, 1) << "a disabled user stays disabled";

    TerminalPerson odd = p;
    odd.bioid = QStringLiteral("A12");
    // A bio ID that is not a whole number refuses the user, and nothing at all is written.
    const PushResult bad = push(2, odd);
    EXPECT_FALSE(bad.userWritten);
    EXPECT_EQ(bad.message(), "Written to the terminal: nothing.\n"
                             "Refused by the terminal: the user: the bio ID \"A12\" is not a whole number.");
}

TEST_F(TemplateTransferTest, ALostConnectionStopsTheBatchSayingHowFarItGot) {
    ZkSimulator& b = start(2);
    SimulatorState source;
    std::vector<TerminalPerson> people;
    // All four people are filed under office 2 and added to the source state, each with two
    // fingers and a face.
    for (int i = 1; i <= 4; ++i) {
        save(QString::number(i), QStringLiteral("PERSON%1").arg(i), "A", 2);
        source.ensureUsers({QString::number(i)});
        source.addTemplates({QString::number(i)});
    }
    // Started after the loop so its state holds all four people.
    start(1, {}, source);
    for (int i = 1; i <= 4; ++i) {
        pull(1, i);
        people.push_back(stored(i));
    }

    ZkTerminal terminal;
    TemplateTransfer all(db(), terminal);
    all.connect(address(2));
    std::vector<int> progress;
    const PushSummary s =
        all.pushAll(people, [&](int done, int, const QString&) { progress.push_back(done); });
    EXPECT_TRUE(s.complete()) << s.text().toStdString();
    EXPECT_EQ(s.text(), "Written: 4 users, 8 fingerprints, 4 faces of 4 people.");
    // The callback runs once with 0 before the first person and again after each of the four.
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(b.isDisabled()) << "unlocked after the batch";

    // New faults on B make the next batch stop partway, and the shorter timeout ends the wait for
    // a reply.
    b.setFaults({40, 0, -1});
    terminal.setTimeout(1000);
    // The same transfer reconnects before the second batch.
    all.connect(address(2));
    try {
        all.pushAll(people);
        ADD_FAILURE() << "the batch went through";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.text().contains("to the terminal stopped:")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("Written before it stopped:")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("people were written before it stopped.")) << e.text().toStdString();
    }
    EXPECT_FALSE(b.isDisabled()) << "a lost client's lock ends with its connection";
}

} // namespace
