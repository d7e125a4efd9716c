// "患者档案维护" of the record editor: the patient file editor finding the file by its member
// id within the operator's organisation. It makes new files itself, with a card number
// drawn from the running numbers ("HY"), refuses insured-person and certificate numbers
// another file of the organisation has, and writes tr_member with its own statements. The
// age's unit is a column of its own (ageunit).
#pragma once

#include "patients/Member_Edit.h"

namespace htsys {

class Tfrm_Member_Edit_zs : public Tfrm_Member_Edit
{
    Q_OBJECT
public:
    explicit Tfrm_Member_Edit_zs(QWidget *parent = nullptr);

public slots:
    // Loads the file of a member id, or prepares a new file (an id below 1); always 0.
    int LoadMemberById(int MemberId);
    // Each time the screen becomes the active window: a new file gets its card number.
    void FormActivate();
    void BitBtn5Click();
    void Edit1KeyDown();
    void Edit11KeyDown();

protected:
    void prepareSave() override;
    void saveFile() override;
    bool keyPressed(QObject *watched, int key) override;
    void changeEvent(QEvent *event) override;

private:
    // The card number of a new file (or of a file without one), drawn once; a failed draw
    // (shown) is not tried again for the same file.
    void drawCardNumber();
    // Whether no other file of the organisation has the insured person's or the certificate
    // number (one that has is said, with the focus on the number); false also when a
    // look-up failed.
    bool numbersAreFree();
    void insertFile();
    void updateFile();

    QString drawnCardNo;
    bool drawFailed = false;
};

} // namespace htsys
