// The office frame, clicked through: list and search, save and update with
// the duplicate box, pick for editing, remove, and columns that fit the grid.
#include "devices/OfficeFrame.h"
#include "IniFile.h"
#include "data/Session.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "registry/OfficeRegistry.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace orv;

namespace {

// Each test gets a database seeded with three offices, four location rows and a user in office 1,
// plus the frame shown at 880x470 over it; the dialogs member records each box the frame shows and
// takes answers given ahead with answerNext.
class OfficeFrameTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // setval moves the officeid sequence past the hand-written ids 1 to 3, so an office the
        // frame saves gets a fresh id and does not clash with a seeded one. The location rows
        // repeat "Bantug" on purpose, for the barangay list check.
        database().exec(
            "INSERT INTO offices (officeid, off_name, off_short, off_address, off_contact, off_barangay, "
            "off_citymun, off_province, off_zipcode) VALUES "
            "(1, 'Municipal Mayor''s Office', 'MMO', 'Rizal Street', '940-1101', 'Poblacion', 'San "
            "Leonardo', "
            "'Nueva Ecija', '3102'), (2, 'Municipal Treasurer''s Office', 'MTO', '', '940-1102', '', '', '', "
            "''), "
            "(3, 'Engineering', 'ENG', '', '', '', '', '', '');"
            "SELECT setval(pg_get_serial_sequence('offices', 'officeid'), 3);"
            "INSERT INTO spec_locations VALUES ('Poblacion', 'San Leonardo', 'Nueva Ecija'), "
            "('Castellano', 'San Leonardo', 'Nueva Ecija'), ('Bantug', 'Gapan', 'Nueva Ecija'), "
            "('Bantug', 'Gapan', NULL);"
            "INSERT INTO end_user (usernames, officeid) VALUES ('admin', 1);");
        // The session's office is 1, the Mayor's Office; the remove test relies on this to see
        // that office refused as the user's own.
        m_session.officeid = QStringLiteral("1");
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, m_ini});
        m_frame = std::make_unique<TOffice_Frames>(*m_context, nullptr);
        m_frame->resize(880, 470);
        // The grid is expected to be filled once setup ends, with no search run: the first test
        // counts three rows straight away.
        m_frame->AfterCreation();
        m_frame->show();
        // Waiting until the frame is exposed lets layout give real widths, which the column-fit
        // test and expectNothingCut measure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override {
        // The frame is destroyed before the base TearDown runs, so it is gone before the fixture's
        // database is torn down.
        m_frame.reset();
        DatabaseTest::TearDown();
    }

    // Children are found by object name. A missing name fails the test with that name in the
    // message, and null is returned.
    template <class W> W* find(const char* name) {
        W* w = m_frame->findChild<W*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(name); }
    QTableView* grid() { return find<QTableView>("sDBGrid1"); }
    QPushButton* saveButton() { return find<QPushButton>("sButton1"); }
    // The names the grid lists, in its order.
    QStringList listed() {
        // Column 1 is read because it holds the office name; the search and save checks compare
        // its values with names.
        QStringList names;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            names << grid()->model()->index(r, 1).data().toString();
        return names;
    }
    // indexOf gives -1 for a name that is not listed, so callers then get an invalid row.
    int rowOf(const QString& name) { return static_cast<int>(listed().indexOf(name)); }
    void type(const char* name, const QString& text) { edit(name)->setText(text); }
    // The search runs on Return in sEdit6. An empty text lists every office again, as the first
    // test checks.
    void search(const QString& text) {
        edit("sEdit6")->setText(text);
        QTest::keyClick(edit("sEdit6"), Qt::Key_Return);
    }

    QTemporaryDir m_dir;
    IniFile m_ini{m_dir.filePath("System_Control.ini")};
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    std::unique_ptr<TOffice_Frames> m_frame;
    test::ScriptedDialogs dialogs;
};

TEST_F(OfficeFrameTest, ListsSearchesAndShowsThreeColumns) {
    EXPECT_EQ(listed().size(), 3);
    QStringList visible;
    for (int c = 0; c < grid()->model()->columnCount(); ++c)
        if (!grid()->isColumnHidden(c))
            visible << grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(visible, QStringList({"Name of office", "Short name", "Contact"}));
    EXPECT_TRUE(grid()->alternatingRowColors());

    // The four location rows hold three distinct barangay names, which are expected sorted and
    // with "Bantug" once.
    auto* barangays = find<QComboBox>("sComboBox1");
    QStringList items;
    for (int i = 0; i < barangays->count(); ++i)
        items << barangays->itemText(i);
    EXPECT_EQ(items, QStringList({"Bantug", "Castellano", "Poblacion"}));
    EXPECT_EQ(find<QComboBox>("sComboBox3")->count(), 1);
    EXPECT_EQ(barangays->currentText(), "");

    // Name or short name beginning with the text, any letter case.
    search("municipal t");
    // Only the Treasurer's name begins with "municipal t". The "eng" search below matches
    // Engineering by both its name and its short name, yet lists it once.
    EXPECT_EQ(listed(), QStringList({"Municipal Treasurer's Office"}));
    search("eng");
    EXPECT_EQ(listed(), QStringList({"Engineering"}));
    search("");
    EXPECT_EQ(listed().size(), 3);
    test::expectNothingCut(*m_frame);
}

TEST_F(OfficeFrameTest, SaveUpdateAndTheDuplicateBox) {
    // A new office; the fields and the search box are cleared afterwards.
    search("municipal");
    // The name has spaces at both ends, and the address and barangay are in lower case; the stored
    // office below comes back capitalised word by word, e.g. "castellano" becomes "Castellano".
    type("sEdit1", " Municipal Health Office ");
    type("sEdit2", "MHO");
    type("sEdit3", "purok 3, mabini street");
    find<QComboBox>("sComboBox1")->setEditText("castellano");
    type("sEdit5", "3102");
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // A successful save shows no box at all.
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(edit("sEdit1")->text(), "");
    EXPECT_EQ(edit("sEdit6")->text(), "");
    EXPECT_EQ(find<QComboBox>("sComboBox1")->currentText(), "");
    // The list runs again with the last search.
    EXPECT_EQ(listed(), QStringList({"Municipal Mayor's Office", "Municipal Treasurer's Office",
                                     "Municipal Health Office"}));
    const Office saved = OfficeRegistry(db()).find("MHO");
    EXPECT_EQ(saved.address, "Purok 3, Mabini Street");
    EXPECT_EQ(saved.barangay, "Castellano");

    // The same short name in another letter case: the warning box, and the
    // fields stay filled.
    type("sEdit1", "Municipal Housing Office");
    type("sEdit2", "mho");
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // Exactly one box, and the fields are not cleared, so the user can correct the entry.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().caption, "Warning");
    EXPECT_EQ(dialogs.last().text, "Office name or short name already encoded!");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
    EXPECT_EQ(edit("sEdit1")->text(), "Municipal Housing Office");

    // A blank short name: nothing at all.
    type("sEdit2", "  ");
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // Still one box, and the list still holds three rows under the "municipal" search, so nothing
    // was added.
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(listed().size(), 3);

    // Pick for editing: "Update" edits that office and goes back to "Save".
    search("");
    const QModelIndex engineering = grid()->model()->index(rowOf("Engineering"), 1);
    emit grid()->doubleClicked(engineering);
    EXPECT_EQ(saveButton()->text(), "Update");
    // 3 is Engineering's seeded officeid.
    EXPECT_EQ(m_frame->editedOffice(), 3);
    EXPECT_EQ(edit("sEdit2")->text(), "ENG");
    // Taking another office's name is refused; the frame stays in editing.
    type("sEdit1", "municipal mayor's office");
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, "Office name or short name already encoded!");
    EXPECT_EQ(saveButton()->text(), "Update");
    type("sEdit1", "Municipal Engineering Office");
    type("sEdit4", "0917-555-0101");
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    EXPECT_EQ(saveButton()->text(), "Save");
    // After the update, editedOffice returns to 0 and the next save makes a new office.
    EXPECT_EQ(m_frame->editedOffice(), 0);
    EXPECT_EQ(OfficeRegistry(db()).find("ENG").name, "Municipal Engineering Office");
    EXPECT_EQ(OfficeRegistry(db()).find("ENG").contact, "0917-555-0101");
    // Four offices, the three seeded plus the Health Office, show that the update changed a row
    // and did not add one.
    EXPECT_EQ(listed().size(), 4);
}

TEST_F(OfficeFrameTest, RemoveAsksFirstAndKeepsAnOfficeThatIsReferredTo) {
    // This person refers to office 2, the Treasurer's Office, which makes that office impossible
    // to remove.
    database().exec("INSERT INTO bioemp_profile (employeeid, bioid, officeid) VALUES (1016, '16', 2)");
    const auto removeRow = [&](const QString& name) {
        grid()->selectRow(rowOf(name));
        QTest::mouseClick(find<QPushButton>("sButton2"), Qt::LeftButton);
    };

    // Both the selection and the current index are cleared, so no row counts as chosen when Remove
    // is clicked.
    grid()->clearSelection();
    grid()->setCurrentIndex({});
    QTest::mouseClick(find<QPushButton>("sButton2"), Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, "Please select an office in the list first.");

    // Office 1 is the session's office, so it is refused before any question is asked.
    removeRow("Municipal Mayor's Office");
    EXPECT_EQ(dialogs.last().text,
              "The office \"Municipal Mayor's Office\" is your own office (of the logged-in "
              "user); it cannot be removed.");
    removeRow("Municipal Treasurer's Office");
    EXPECT_EQ(
        dialogs.last().text,
        "The office \"Municipal Treasurer's Office\" cannot be removed: 1 registered person refers to it.");

    // Asked first; "No" keeps it.
    dialogs.answerNext(QMessageBox::No);
    // The "No" answer was queued before the click, because the question box is answered as it
    // shows.
    removeRow("Engineering");
    EXPECT_EQ(dialogs.last().text, "Remove the office \"Engineering\"?");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Question);
    EXPECT_EQ(listed().size(), 3);
    // Picked for editing and then removed: the form goes back to "Save".
    emit grid()->doubleClicked(grid()->model()->index(rowOf("Engineering"), 1));
    dialogs.answerNext(QMessageBox::Yes);
    removeRow("Engineering");
    EXPECT_EQ(listed(), QStringList({"Municipal Mayor's Office", "Municipal Treasurer's Office"}));
    EXPECT_EQ(saveButton()->text(), "Save");
    EXPECT_EQ(edit("sEdit1")->text(), "");
}

TEST_F(OfficeFrameTest, ColumnsFitTheGridAsTheFrameResizes) {
    const auto columnsWidth = [&] {
        int total = 0;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            if (!grid()->isColumnHidden(c))
                total += grid()->columnWidth(c);
        return total;
    };
    // The columns fill the grid (less the room of a scroll bar and the
    // frame), whatever its width.
    for (const int width : {880, 1200, 960}) {
        m_frame->resize(width, 560);
        // Processing events lets the resize and the column fitting run before the widths are read.
        QCoreApplication::processEvents();
        const int room = grid()->width() - grid()->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4 - 3;
        // The column total must lie within 3 pixels either side of the room.
        EXPECT_LE(columnsWidth(), room + 3) << width;
        EXPECT_GE(columnsWidth(), room - 3) << width;
    }
    test::expectNothingCut(*m_frame);
}

} // namespace
