#pragma once

#include "dtr/DtrMonth.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orv {

struct FrameContext;

// "Batch DTR" (the Report tab): a month, an office (or all) and a mode; it
// generates the month of every employee of the office who punched in it, as
// orvanta-cli generate --office does, then previews or prints all their DTRs,
// as report --office and "Print all" do. A progress bar follows both steps,
// and Cancel stops between steps (the months already generated stay).
class TBatchDtr_forms : public QDialog {
    Q_OBJECT
public:
    explicit TBatchDtr_forms(FrameContext& context, QWidget* parent = nullptr);
    ~TBatchDtr_forms() override;

    QComboBox* sComboBox1 = nullptr;       // year
    QComboBox* sComboBox2 = nullptr;       // month
    QComboBox* sComboBox3 = nullptr;       // office, or "All offices"
    QComboBox* sComboBox4 = nullptr;       // "Mode :"
    QPushButton* sButton1 = nullptr;       // "Preview"
    QPushButton* sButton2 = nullptr;       // "Print"
    QPushButton* sButton3 = nullptr;       // "Close", "Cancel" while working
    QLabel* sLabel1 = nullptr;             // what is going on
    QProgressBar* sProgressBar1 = nullptr; // the step's progress
    QPlainTextEdit* sMemo1 = nullptr;      // what was done, who was left out

    static QString allOffices() { return QStringLiteral("All offices"); }

    // The month picked in the two lists; invalid until both are picked.
    DtrMonth month() const;
    bool working() const { return m_working; }

public Q_SLOTS:
    void FormActivate();
    void sComboBox1Click();
    void sButton1Click(); // Preview
    void sButton2Click(); // Print
    void sButton3Click(); // Close, or Cancel while working
    void reject() override;

Q_SIGNALS:
    // The work of a Preview or Print has ended (done, cancelled or failed).
    void workEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Action { Preview, Print };
    void start(Action action);
    void setWorking(bool working);
    void log(const QString& line);

    FrameContext& m_context;
    bool m_filled = false;
    bool m_working = false;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

} // namespace orv
