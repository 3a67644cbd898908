#pragma once

// A worker of both databases: a generated month in the attendance database,
// the payroll system's employee, contract and DTR register in the payroll
// database.
#include "DtrTestData.h"

#include "dtr/DtrGenerator.h"
#include "dtr/DtrMonth.h"
#include "fixtures/TestDatabase.h"

#include <memory>

namespace orv::test {

class PayrollFixture : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_payrollDatabase = std::make_unique<TestDatabase>(TestDatabase::Kind::Payroll);
        m_payroll = std::make_unique<DataCon>(m_payrollDatabase->settings());
    }
    void TearDown() override {
        m_payroll.reset();
        m_payrollDatabase.reset();
        DatabaseTest::TearDown();
    }

    TestDatabase& payrollDatabase() { return *m_payrollDatabase; }
    DataCon& payroll() { return *m_payroll; }

    // A worker with a generated month (no punches: weekdays with no marks),
    // a contract over the whole year at rate, tax withheld unless regBir is
    // the month's year, and the month's DTR register row.
    void addWorker(int employeeid, const QString& month, const QString& rate = QStringLiteral("15000"),
                   const QVariant& regBir = {}, int officeid = 1) {
        const DtrMonth m = DtrMonth::parse(month);
        addPerson(db(), employeeid, QString::number(employeeid - 1000),
                  QStringLiteral("Worker%1").arg(employeeid), QStringLiteral("Juan"), {}, {}, officeid);
        DtrGenerator(db()).generateMonth(employeeid, employeeid - 1000, m);
        payroll().execute(
            QStringLiteral("INSERT INTO jo_emplyee (jo_employeeid, employee_lname, employee_fname, "
                           "reg_bir) VALUES ($1, $2, 'Juan', $3)"),
            params(employeeid, QStringLiteral("Worker%1").arg(employeeid), regBir));
        payroll().execute(
            QStringLiteral("INSERT INTO contract_services (jo_employeeid, cdate_from, cdate_to, jo_rate) "
                           "VALUES ($1, $2, $3, $4)"),
            params(employeeid, QDate(m.year(), 1, 1), QDate(m.year(), 12, 31), rate));
        addFinal(employeeid, m.first());
    }
    void addFinal(int employeeid, const QDate& day) {
        payroll().execute(QStringLiteral("INSERT INTO dtr_final (jo_employeeid, date_start) VALUES ($1, $2)"),
                          params(employeeid, day));
    }
    void setDay(int employeeid, const QString& day, const QString& assignments) {
        db().execute(QStringLiteral("UPDATE data_dtr SET %1 WHERE employeeid = $1 AND att_dates = $2")
                         .arg(assignments),
                     params(employeeid, day));
    }
    // The payroll lines of a worker: "dtr_payrollid|duplicate_id|modes" in key order.
    QStringList lines(int employeeid) {
        const QueryResult r = payroll().query(
            QStringLiteral(
                "SELECT concat_ws('|', dtr_payrollid, duplicate_id, modes) AS line FROM dtr_payroll "
                "WHERE jo_employeeid = $1 ORDER BY dtr_payrollid"),
            params(employeeid));
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.text(i, "line");
        return out;
    }
    // The days locked in the time record, as day numbers joined by commas.
    QString lockedDays(int employeeid) {
        return db()
            .query(
                QStringLiteral("SELECT coalesce(string_agg(extract(day FROM att_dates)::text, ',' ORDER BY "
                               "att_dates), '') AS d FROM data_dtr WHERE employeeid = $1 AND att_lock = 1"),
                params(employeeid))
            .text(0, "d");
    }

private:
    std::unique_ptr<TestDatabase> m_payrollDatabase;
    std::unique_ptr<DataCon> m_payroll;
};

} // namespace orv::test
