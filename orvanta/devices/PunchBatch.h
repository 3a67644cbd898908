#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class Transaction;
struct TerminalPunch;

// Punches on their way into attendance_read. One statement stores a whole
// batch (the four columns travel as bound arrays), and a punch already
// stored (same bioid and att_date) is skipped by the table's unique key: a
// punch read twice, from an announcement and again from the terminal's log,
// or by two workstations at once, is one row.
class PunchBatch {
public:
    // One row of attendance_read.
    struct Row {
        int bioid = 0;
        QString attDate;    // "YYYY-MM-DD hh:mm:ss"
        QString checkMode;  // the in/out word
        QString verifyMode; // the verification word
    };

    // The bio ID a terminal's enrol number stands for: a whole number that
    // fits the column; nullopt for anything else.
    static std::optional<int> bioIdOf(const QString& enrollNumber);
    // Whether the punch's fields make a real date and time.
    static bool validTime(const TerminalPunch& punch);
    // The row a punch becomes (the words of AttendanceDownloader); nullopt,
    // with why in *reason, for a punch that cannot be stored.
    static std::optional<Row> rowOf(const TerminalPunch& punch, QString* reason = nullptr);

    void add(const Row& row);
    int size() const { return static_cast<int>(m_bioids.size()); }
    bool empty() const { return m_bioids.isEmpty(); }
    void clear();

    // Stores the batch in t; returns how many rows were new.
    qint64 store(Transaction& t) const;

private:
    QStringList m_bioids, m_dates, m_checks, m_verifies;
};

} // namespace orv
