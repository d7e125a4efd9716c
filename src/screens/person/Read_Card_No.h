// The card dialog "医保读卡": the operator chooses the certificate type, the dialog reads
// the electronic voucher or the social security card through the reader library (or takes
// a typed identity number), identifies the person with the platform's person query and
// shows who it is. Callers go on only when ShowReadCardDialog returns 0 and then read the
// person from InsuredPerson.
#pragma once

#include "BaseForms.h"
#include "Query.h"

#include <QMap>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace ui {
class RadioGroup;
}

class Tfrm_Read_Card_No : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_Read_Card_No(QWidget *parent = nullptr);

    ui::RadioGroup *RadioGroup1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 读卡
    QPushButton *BitBtn3 = nullptr; // 确定
    QPushButton *BitBtn2 = nullptr; // 取消
    QCheckBox *CheckBox2 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    // The person's panels by component name ("Panel1" to "Panel19", no "Panel17").
    QLabel *panel(const QString &name) const { return panels.value(name); }

    // Shows the dialog application-modal until it closes; its modal result (ModalResult):
    // 1 confirmed ("确定" or the card-less confirmation), 2 cancelled, 0 closed otherwise.
    int ShowModal();

public slots:
    void FormCreate() override;
    void RadioGroup1Click();
    void BitBtn1Click();
    void Edit1KeyPress();
    void BitBtn3Click();
    void BitBtn2Click();
    void CheckBox2Click(bool checked);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What a read hands to the person query.
    struct ReadValues
    {
        QString mdtrtCertType, mdtrtCertNo, cardSn, begntime, psnCertType, certno, psnName;
        QString insuredArea;
    };
    bool applyVoucherAnswer(const QString &answer, ReadValues &values);
    bool applyCardAnswer(const QString &answer, ReadValues &values);
    bool applyCardJson(const QString &answer, ReadValues &values);
    void refuseRead(const QString &text);
    void showPerson();

    QMap<QString, QLabel *> panels;
};

// Creates the dialog, shows it modally and frees it: 0 when it was confirmed, else -1.
int ShowReadCardDialog();

} // namespace htsys
