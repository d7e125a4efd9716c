// "公司信息维护": the organisation's interface settings rows, the current row's fields in
// labelled controls. A view: nothing typed there is stored. "启用进销存模块" opens the
// stock-upload set-up.
#pragma once

#include "BaseForms.h"

#include <QTime>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

// The daily accounting switch time of its stored text (up to six digits HHmmss, leading
// zeros possibly missing): padded on the left to six digits and read as a time.
QTime switchTimeOf(const QString &stored);

class TfrmXX : public Tf_base
{
    Q_OBJECT
public:
    explicit TfrmXX(QWidget *parent = nullptr);
    ~TfrmXX() override;

    db::Query *ADOQuery1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QComboBox *ComboBox7 = nullptr; // 医保类型
    QComboBox *ComboBox9 = nullptr; // 超支付价方案
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr, *Edit7 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr,
              *Edit13 = nullptr, *Edit27 = nullptr, *Edit33 = nullptr, *Edit34 = nullptr,
              *Edit35 = nullptr, *Edit36 = nullptr, *Edit37 = nullptr;
    QTimeEdit *DateTimePicker1 = nullptr;
    QPushButton *BitBtn7 = nullptr; // 启用进销存模块
    QPushButton *BitBtn2 = nullptr; // 退出

public slots:
    void FormCreate() override;
    void FormShow() override;
    void ADOQuery1AfterScroll();
    void Edit1KeyDown();
    void BitBtn7Click();
    void BitBtn2Click();
};

} // namespace htsys
