/*
 * Drives the holidays form the way a clerk does and checks both its widgets and the holidays table
 * of the test database. Each test gets a fresh, shown form built on a frame context of the
 * database, a session and an ini file in a temporary directory. Messages are caught by
 * ScriptedDialogs, so a test reads their texts and icons and can script the answer to a question.
 * Dates are made in the current year, so the expectations hold in whatever year the tests run.
 */
#include "DtrTestData.h"

#include "IniFile.h"
#include "data/Dates.h"
#include "data/Session.h"
#include "dtr/HolidayForm.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace orv::test;

namespace {

class HolidayFormTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The ini file lies in a fresh temporary directory, so no test sees settings that another
        // test wrote.
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini});
        // The form is built on the context, and the context on m_ini, so both must outlive m_form;
        // TearDown resets the form before anything else goes.
        m_form = std::make_unique<THoliday_forms>(*m_context);
        m_form->show();
    }
    void TearDown() override {
        m_form.reset();
        DatabaseTest::TearDown();
    }
    // The short date of a day of m_year as the date edit takes it, e.g. day(12, 25) for December
    // 25.
    QString day(int month, int d) const { return toShortDate(QDate(m_year, month, d)); }
    // Saves with whatever description and check boxes the form shows at that moment.
    void save(const QString& date) {
        m_form->sDateEdit1->setText(date);
        m_form->sButton1->click();
    }
    QStringList stored() {
        // Each stored holiday as "MM-DD description" in date order, e.g. "12-25 Regular Holiday";
        // the year is left out so the expectations need not name it.
        const QueryResult r = db().query("SELECT to_char(hol_date, 'MM-DD') || ' ' || hol_descrip AS h FROM "
                                         "holidays ORDER BY hol_date");
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.text(i, "h");
        return out;
    }
    // Picks a month by its shown name; a name not in the list gives index -1, which clears the
    // selection.
    void listMonth(const QString& name) {
        m_form->sComboBox1->setCurrentIndex(m_form->sComboBox1->findText(name));
    }

    const int m_year = QDate::currentDate().year();
    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<THoliday_forms> m_form;
};

TEST_F(HolidayFormTest, DescriptionsFollowTheCheckBoxes) {
    THoliday_forms& f = *m_form;
    EXPECT_EQ(f.windowTitle(), "Holidays");
    EXPECT_EQ(f.sComboBox1->count(), 12);
    EXPECT_EQ(f.sDBGrid1->model()->rowCount(), 0);
    EXPECT_TRUE(f.sEdit1->isReadOnly());

    save(day(12, 25)); // "Regular Holiday" checked
    // The first check box switches the description to the fixed "Special Holiday" text, which the
    // next save stores for the 24th.
    f.sCheckBox1->click();
    EXPECT_EQ(f.sEdit1->text(), "Special Holiday");
    save(day(12, 24));
    // The second check box opens the description for typing and empties it.
    f.sCheckBox2->click();
    EXPECT_FALSE(f.sEdit1->isReadOnly());
    EXPECT_TRUE(f.sEdit1->text().isEmpty());
    save(day(12, 26)); // an empty description saves nothing, and says so
    EXPECT_EQ(m_dialogs.texts(), QStringList{"Please enter the holiday's description."});
    // Cleared so the final check on shown() covers only the steps that follow.
    m_dialogs.clear();
    QTest::keyClicks(f.sEdit1, "Town Fiesta");
    // After a save with a typed description the form goes back to the fixed Special Holiday text,
    // read-only, with the date emptied.
    save(day(12, 27));
    EXPECT_FALSE(f.sCheckBox2->isChecked());
    EXPECT_TRUE(f.sEdit1->isReadOnly());
    EXPECT_EQ(f.sEdit1->text(), "Special Holiday");
    EXPECT_TRUE(f.sDateEdit1->text().isEmpty());
    // No 12-26: the save with an empty description stored nothing.
    EXPECT_EQ(stored(), (QStringList{"12-24 Special Holiday", "12-25 Regular Holiday", "12-27 Town Fiesta"}));
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(HolidayFormTest, ADuplicateOrABadDateIsRefusedWithAMessage) {
    save(day(6, 12));
    // The same date again is refused; the table keeps one row for it.
    save(day(6, 12));
    // Month 13, day 45 is no date; its message names the expected format.
    save("13/45/2024");
    save(""); // no date: nothing, and a word why
    EXPECT_EQ(stored(), QStringList{"06-12 Regular Holiday"});
    ASSERT_EQ(m_dialogs.shown().size(), 3u);
    EXPECT_EQ(m_dialogs.texts().at(0), "A holiday is already recorded on that date.");
    EXPECT_TRUE(m_dialogs.texts().at(1).contains("MM/dd/yyyy"));
    EXPECT_EQ(m_dialogs.texts().at(2), "Please enter the holiday's date.");
    // The icon of the last message, the one for a missing date.
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Information);
    EXPECT_TRUE(m_form->sButton1->isEnabled());
}

TEST_F(HolidayFormTest, AMonthIsListedAndTheSelectedHolidayDeleted) {
    addHoliday(db(), QDate(m_year, 4, 9).toString("yyyy-MM-dd"), "Araw ng Kagitingan");
    addHoliday(db(), QDate(m_year, 4, 18).toString("yyyy-MM-dd"), "Special Holiday");
    // Same month of another year: it must not be among April's two listed rows.
    addHoliday(db(), QDate(m_year + 1, 4, 9).toString("yyyy-MM-dd"), "Next year");
    THoliday_forms& f = *m_form;
    f.sSpeedButton1->click(); // nothing listed: nothing deleted
    EXPECT_EQ(m_dialogs.texts(), QStringList{"Please select the holiday to delete."});
    m_dialogs.clear();
    listMonth("April");
    // dates() holds the first day of the listed month in ISO form.
    EXPECT_EQ(f.dates(), QDate(m_year, 4, 1).toString("yyyy-MM-dd"));
    QAbstractItemModel* model = f.sDBGrid1->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Day");
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("09, %1").arg(m_year));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Type");
    // The third column stays in the model but is hidden from the grid.
    EXPECT_TRUE(f.sDBGrid1->isColumnHidden(2));
    save(toShortDate(QDate(m_year, 4, 30)));
    EXPECT_EQ(model->rowCount(), 3); // the new one shows at once

    f.sDBGrid1->setCurrentIndex(model->index(0, 0));
    m_dialogs.answerNext(QMessageBox::No); // asked first; No keeps it
    f.sSpeedButton1->click();
    EXPECT_EQ(model->rowCount(), 3);
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Question);
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("Delete the holiday \"Araw ng Kagitingan\" of %1?")
                                         .arg(toShortDate(QDate(m_year, 4, 9))));
    // With no answer scripted, the question is taken as Yes and the row goes.
    f.sSpeedButton1->click(); // Yes
    EXPECT_EQ(model->rowCount(), 2);
    // Counted over all years: April 9, April 18, April 30 and next year's April 9 make four, less
    // the deleted one leaves three.
    EXPECT_EQ(stored().size(), 3);
    const QueryResult trail = db().query("SELECT action, old_value FROM audit_log ORDER BY audit_logid");
    // Two rows in the audit trail; the later one by id is the deletion, with the description as
    // the old value.
    ASSERT_EQ(trail.rowCount(), 2);
    EXPECT_EQ(trail.text(1, "action"), "holiday deleted");
    EXPECT_EQ(trail.text(1, "old_value"), "Araw ng Kagitingan");
}

TEST_F(HolidayFormTest, LastYearsMonthsAreListedAndTheListedMonthStays) {
    addHoliday(db(), QDate(m_year - 1, 12, 25).toString("yyyy-MM-dd"), "Regular Holiday");
    addHoliday(db(), QDate(m_year - 3, 6, 12).toString("yyyy-MM-dd"), "Regular Holiday");
    // A form of its own, made after the holidays exist, so its year list includes them.
    THoliday_forms f(*m_context);
    f.show();
    QStringList years;
    for (int i = 0; i < f.sComboBox2->count(); ++i)
        years << f.sComboBox2->itemText(i);
    // Each year with a holiday plus the current and the next, ascending; m_year - 2 has no holiday
    // and is missing.
    EXPECT_EQ(years, (QStringList{QString::number(m_year - 3), QString::number(m_year - 1),
                                  QString::number(m_year), QString::number(m_year + 1)}));
    EXPECT_EQ(f.sComboBox2->currentText(), QString::number(m_year));

    // December of last year, as a clerk preparing December's DTR in January needs it.
    f.sComboBox2->setCurrentIndex(f.sComboBox2->findText(QString::number(m_year - 1)));
    // Year first, then month: the month change lists December of m_year - 1.
    f.sComboBox1->setCurrentIndex(f.sComboBox1->findText("December"));
    EXPECT_EQ(f.dates(), QString("%1-12-01").arg(m_year - 1));
    ASSERT_EQ(f.sDBGrid1->model()->rowCount(), 1);

    // Another activation (back from the date picker or a message) keeps it listed.
    f.FormActivate();
    EXPECT_EQ(f.sComboBox1->currentText(), "December");
    EXPECT_EQ(f.sDBGrid1->model()->rowCount(), 1);

    // A saved holiday shows at once, in its own month, as the current row.
    f.sDateEdit1->setText(toShortDate(QDate(m_year - 1, 12, 30)));
    f.sButton1->click();
    EXPECT_EQ(f.sComboBox1->currentText(), "December");
    EXPECT_EQ(f.sComboBox2->currentText(), QString::number(m_year - 1));
    ASSERT_EQ(f.sDBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(f.sDBGrid1->currentIndex().row(), 1);
    // A date in another year and month moves both combo boxes to it and lists that month.
    f.sDateEdit1->setText(toShortDate(QDate(m_year + 1, 1, 1)));
    f.sButton1->click();
    EXPECT_EQ(f.sComboBox2->currentText(), QString::number(m_year + 1));
    EXPECT_EQ(f.sComboBox1->currentText(), "January");
    EXPECT_EQ(f.sDBGrid1->model()->rowCount(), 1);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

} // namespace
