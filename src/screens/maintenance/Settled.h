// "临时测试环境配置": points the loaded module at a pre-release platform of the insurance
// centre with a test institution code and secret, and signs the operator in there; a second
// button points it back at the organisation's platform with every setting it had. The
// console's "连接测试服务器" opens it modally.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}

class Tfrm_settled : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_settled(QWidget *parent = nullptr);
    ~Tfrm_settled() override;

    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr;
    db::Query *ADOQuery1 = nullptr;

    // The preset addresses: item 0 the province's, item 1 the city's pre-release platform
    // ("config.ini" [ZHYB] test_url_province / test_url_city override them).
    static QString presetAddress(int item);

    int exec() override;

public slots:
    void FormCreate();
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    // Back to the organisation's platform ("恢复正式环境").
    void BitBtn3Click();
};

} // namespace htsys
