#pragma once

#include "data/QueryModel.h"
#include "data/SqlParams.h"
#include "shell/CustomInfoFrame.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

namespace orv {

// "Office": the offices, their search, and the form that adds a new office
// or updates the one picked in the list. The caption of sButton1 is the
// frame's mode: "Save" adds, "Update" edits the office picked.
class TOffice_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    TOffice_Frames(FrameContext& context, QWidget* parent);

    void AfterCreation() override;

    // The office being edited; 0 while adding.
    int editedOffice() const { return m_officeid; }

public Q_SLOTS:
    void sButton1Click();                            // Save / Update
    void sButton2Click();                            // Remove
    void sEdit6Enter();                              // Enter in the search box
    void sDBGrid1DblClick(const QModelIndex& index); // pick for editing

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOffices();
    // The eight fields, and the search box too when search is set.
    void clearFields(bool search);

    QLabel* sLabel1;       // the title
    QLineEdit* sEdit1;     // name
    QLineEdit* sEdit2;     // short name
    QLineEdit* sEdit3;     // purok / street
    QLineEdit* sEdit4;     // contact
    QComboBox* sComboBox1; // barangay
    QComboBox* sComboBox2; // city / municipality
    QComboBox* sComboBox3; // province
    QLineEdit* sEdit5;     // zip code
    QPushButton* sButton1; // Save / Update
    QLineEdit* sEdit6;     // search
    QTableView* sDBGrid1;
    QPushButton* sButton2; // Remove

    QueryModel m_offices;
    SqlParams m_value; // officeList's :value, kept between runs
    int m_officeid = 0;
};

} // namespace orv
