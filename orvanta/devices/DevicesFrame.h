#pragma once

#include "registry/OfficeRegistry.h"
#include "shell/CustomInfoFrame.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace orv {

// "Devices": the terminal registry. Every terminal row (one per office) with
// its office, address, port and machine number; a form that adds a terminal
// or edits the one picked in the list (the caption of sButton1 is the mode,
// as in the office frame), removes it, and tests the connection to the
// terminal in the form in the background: its clock, punch count and user
// count, or why it could not be reached.
class TDevices_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    TDevices_Frames(FrameContext& context, QWidget* parent);

    void AfterCreation() override;

    // The office whose terminal is being edited; 0 while adding.
    int editedOffice() const { return m_officeid; }
    // A test is under way.
    bool testing() const { return m_testing; }

public Q_SLOTS:
    void sButton1Click(); // Save / Update
    void sButton2Click(); // New
    void sButton3Click(); // Remove
    void sButton4Click(); // Test
    void sDBGrid1Click(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTerminals(int select = 0);
    void pickRow(int row);
    void newTerminal();
    // The office chosen in the form's list; 0 when none.
    int chosenOffice() const;

    QLabel* sLabel1; // the title
    QTableView* sDBGrid1;
    QStandardItemModel* m_rows;
    QComboBox* sComboBox1; // office
    QLineEdit* sEdit1;     // address
    QLineEdit* sEdit2;     // port
    QLineEdit* sEdit3;     // machine number
    QPushButton* sButton1; // Save / Update
    QPushButton* sButton2; // New
    QPushButton* sButton3; // Remove
    QPushButton* sButton4; // Test
    QProgressBar* sProgressBar1;
    QLabel* sLabel6; // what the test is doing
    QPlainTextEdit* sMemo1;

    std::vector<TerminalAddress> m_terminals; // the grid's rows
    int m_officeid = 0;
    bool m_testing = false;
};

} // namespace orv
