// "套餐设置": the name and owner of a template or package the record editor saves. The owner
// list starts with "公共套餐" (code "0"), then the active licensed persons (code their id).
// After result 1 the caller reads Edit2, the chosen owner's code and "保密".
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}

class TFrmTCSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTCSetup(QWidget *parent = nullptr);

    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *Edit2 = nullptr;     // the name
    QComboBox *ComboBox1 = nullptr; // the owner
    QCheckBox *CheckBox1 = nullptr; // "保密"
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    db::Query *ADOQuery1 = nullptr;

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace htsys
