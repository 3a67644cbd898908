#pragma once

#include "data/QueryModel.h"
#include "registry/OfficeRegistry.h"
#include "shell/CustomInfoFrame.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QToolButton;

namespace orv {

class DataCon;
class ZkTerminal;

// "Personnel": registers a payroll employee for the terminals (names and
// employee id from the payroll database, a bio ID, the office and status),
// starts the enrolment of fingers on the connected terminal, reads the
// finished templates back into the register, and writes a stored person to
// the terminal ("Trans"). Terminal work runs in the background with the busy
// cursor and the terminal buttons disabled.
class TPersonnel_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    TPersonnel_Frames(FrameContext& context, QWidget* parent);
    ~TPersonnel_Frames() override;

    void AfterCreation() override;

    // The frame as drawn, in design pixels: its smallest size at scale 1.
    static QSize designSize();

    // A connect succeeded (the device list is then disabled).
    bool connected() const { return m_address.has_value(); }
    // Terminal or payroll work runs in the background.
    bool busy() const { return m_busy > 0; }
    bool payrollConnected() const { return m_payroll != nullptr; }
    std::optional<int> employeeid() const { return m_employeeid; }
    std::optional<int> officeid() const { return m_officeid; }
    std::optional<int> fingerprintVersion() const { return m_fpVersion; }

    QLabel* sLabel1 = nullptr;            // "Device : "
    QComboBox* sComboBox1 = nullptr;      // device list
    QPushButton* sButton1 = nullptr;      // "connect"
    QPushButton* sButton2 = nullptr;      // "set date/time"
    QGroupBox* sGroupBox1 = nullptr;      // "Connect to other data source"
    QPushButton* sButton3 = nullptr;      // "Connect": shows or hides the Configuration group
    QLineEdit* sEdit1 = nullptr;          // "Name :": payroll employee search
    QGroupBox* sGroupBox2 = nullptr;      // "Configuration"
    QLineEdit* sEdit2 = nullptr;          // "Server"
    QLineEdit* sEdit3 = nullptr;          // "Username"
    QLineEdit* sEdit4 = nullptr;          // "Password"
    QLineEdit* sEdit5 = nullptr;          // "Database"
    QPushButton* sButton4 = nullptr;      // "Connect": opens the payroll connection
    QTableView* sDBGrid1 = nullptr;       // payroll employees found
    QLineEdit* sEdit6 = nullptr;          // "Firstname :"
    QLineEdit* sEdit7 = nullptr;          // "Middlename :"
    QLineEdit* sEdit8 = nullptr;          // "Lastname :"
    QLineEdit* sEdit9 = nullptr;          // "Suffix :"
    QLineEdit* sEdit10 = nullptr;         // "BIO ID :"
    QLineEdit* sEdit11 = nullptr;         // "Bio name display :"
    QComboBox* sComboBox2 = nullptr;      // "Office : "
    QComboBox* sComboBox3 = nullptr;      // "Status : "
    QPushButton* sButton5 = nullptr;      // "Save"
    QPushButton* sButton6 = nullptr;      // "Next"
    QPushButton* sButton7 = nullptr;      // "Unlock"
    QToolButton* sSpeedButton1 = nullptr; // finger button
    QComboBox* sComboBox4 = nullptr;      // finger index list
    QToolButton* sSpeedButton2 = nullptr; // second enrolment (index 111)
    QToolButton* sSpeedButton3 = nullptr; // enroll: read the templates back
    QPushButton* sButton8 = nullptr;      // "Trans"
    QLineEdit* sEdit12 = nullptr;         // profile id for "Trans"
    QPushButton* sButton9 = nullptr;      // "sButton9": count the terminal's punches

public Q_SLOTS:
    void sButton1Click();  // connect
    void sButton2Click();  // set date/time
    void sButton3Click();  // show or hide Configuration
    void sButton4Click();  // connect to the payroll database
    void sEdit1KeyPress(); // Enter: search payroll employees
    void sDBGrid1DblClick(const QModelIndex& index);
    void NamesChange(); // any name box: compose the bio name display
    void sComboBox2Change(int index);
    void sEdit10KeyPress(); // Enter: next free bio ID
    void sEdit10Change();   // taken test
    void sButton5Click();   // Save
    void sSpeedButton1Click();
    void sComboBox4Change(int index);
    void sSpeedButton2Click();
    void sSpeedButton3Click(); // read back
    void sButton6Click();      // Next
    void sButton7Click();      // Unlock
    void sButton8Click();      // Trans
    void sButton9Click();      // count punches

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The terminal connected by "connect", or a message and nullopt.
    std::optional<TerminalAddress> requireConnection();
    // Runs body in the background with the busy cursor and the terminal
    // controls disabled; done(error) runs on the UI thread afterwards with
    // the error's text (empty after a success), once the controls are back.
    void runTerminalWork(std::function<void()> body, std::function<void(const QString& error)> done);
    void startEnrolment(int finger);

    std::shared_ptr<ZkTerminal> m_terminal; // outlives the frame while a body still uses it
    std::vector<TerminalAddress> m_terminals;
    std::optional<TerminalAddress> m_address; // kept by "connect"
    std::optional<int> m_fpVersion;
    std::unique_ptr<DataCon> m_payroll;
    QueryModel m_employees;
    std::optional<int> m_employeeid; // the payroll employee picked since the last "Next"
    std::optional<int> m_officeid;
    int m_busy = 0;
};

} // namespace orv
