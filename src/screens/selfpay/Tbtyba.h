// "特病特药备案": the entry form of a special treatment, special drug or rehabilitation filing.
// It offers its fields and pick lists only; nothing is read, stored or sent from it.
#pragma once

#include "BaseForms.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace htsys {

class TFrmTBTYBA : public Tf_base
{
    Q_OBJECT
public:
    explicit TFrmTBTYBA(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr; // 备案类别
    QComboBox *ComboBox2 = nullptr; // 疾病编码
    QComboBox *ComboBox3 = nullptr; // 注射途径
    QComboBox *ComboBox4 = nullptr; // 用药时期
    QComboBox *ComboBox5 = nullptr; // 康复部位
    QComboBox *ComboBox6 = nullptr; // 备案程度
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr, *DateTimePicker3 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // 长期
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr;
    QToolButton *SpeedButton1 = nullptr; // 选择医生 (no action)

public slots:
    void FormCreate() override;
};

} // namespace htsys
